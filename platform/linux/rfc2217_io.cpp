// The I/O thread of a network serial port. It waits in poll() on the socket
// and the wake-up eventfd only, with no timeout: line changes arrive as
// modem-state notifications and nothing here looks at the lines on a clock.

#include "platform/linux/rfc2217_io.h"
#include "platform/linux/rfc2217_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace mg {

using namespace rfc2217;

namespace {

void DrainWake(int wakeFd) {
  std::uint64_t v;
  while (read(wakeFd, &v, sizeof v) > 0) {
  }
}

// Turns what the server sent into state changes, replies and comm events.
class ServerMessages : public DecoderSink {
 public:
  ServerMessages(Rfc2217Shared& s, std::vector<CommEvent>& events) : s_(s), events_(events) {}

  void OnData(std::string_view bytes) override {
    const std::size_t room = Rfc2217Link::kMaxInputBytes - std::min(s_.in.size(), Rfc2217Link::kMaxInputBytes);
    s_.in.append(bytes.substr(0, room));
    if (bytes.size() > room) {
      if (!s_.overflowReported && !s_.opening) events_.push_back(CommEvent::LineError);
      s_.overflowReported = true;
    }
  }

  void OnNegotiation(unsigned char verb, unsigned char opt) override {
    TelnetOptions::Outcome o = s_.options.Handle(verb, opt);
    if (!o.reply.empty()) Reply(std::move(o.reply));
    if (o.refusedAsked && opt == kOptComPort && verb == kDont) s_.refused = true;
    if (opt == kOptComPort && (s_.options.Ours(kOptComPort) || s_.options.Theirs(kOptComPort)) &&
        !s_.agreed) {
      s_.agreed = true;
      QueueSettings();
    }
    s_.changed.notify_all();
  }

  void OnComPort(unsigned char code, std::string_view value) override {
    if (code < kServerOffset) return;  // a client command: not for us
    const unsigned char c = static_cast<unsigned char>(code - kServerOffset);
    switch (c) {
      case kNotifyModemState:
        if (!value.empty()) Modem(static_cast<unsigned char>(value[0]));
        break;
      case kNotifyLineState:
        if (!value.empty() && (static_cast<unsigned char>(value[0]) & kLineErrors) && !s_.opening)
          events_.push_back(CommEvent::LineError);
        break;
      case kFlowControlSuspend:
        s_.suspended = true;
        break;
      case kFlowControlResume:
        s_.suspended = false;
        break;
      case kSignature:
        // An empty signature from the server asks for ours.
        if (value.empty()) Reply(ComPortCommand(kSignature, "mainsguard"));
        break;
      default:
        if (c < 32) s_.acked |= 1u << c;
        break;
    }
    s_.changed.notify_all();
  }

 private:
  void Reply(std::string bytes) {
    if (s_.negotiationReplies >= Rfc2217Link::kMaxNegotiationReplies) return;
    ++s_.negotiationReplies;
    QueueControlLocked(s_, std::move(bytes));
  }

  void Modem(unsigned char state) {
    // The program has seen the lines low until the first state came.
    const unsigned char before = s_.haveState ? s_.modem : 0;
    const unsigned char moved = before ^ state;
    const bool deltas = s_.haveState;  // deltas of the first state predate us
    const bool cts = (moved & kModemCts) || (deltas && (state & kModemDeltaCts));
    const bool cd = (moved & kModemCd) || (deltas && (state & kModemDeltaCd));
    // The first state after the open returned: until now the lines read
    // low, so a high line is a change to whoever read them meanwhile; and a
    // line that went low while the port was closed is one to the handler,
    // which last heard of it high.
    const int wentLow = deltas || s_.heard < 0 ? 0 : s_.heard & ~ModemLevels(state);
    s_.modem = state;
    s_.haveState = true;
    if (s_.opening) return;
    if (cts || (wentLow & kLevelCts)) events_.push_back(CommEvent::CtsChange);
    if (cd || (wentLow & kLevelCd)) events_.push_back(CommEvent::CdChange);
  }

  // Once the server takes the option: the line settings, the masks, one
  // request for the current modem state and the DTR the program wants.
  void QueueSettings() {
    const auto one = [](unsigned char v) { return std::string(1, static_cast<char>(v)); };
    const struct {
      unsigned char code;
      std::string value;
    } settings[] = {
        {kSetBaudRate, BigEndian32(19200)},
        {kSetDataSize, one(8)},
        {kSetParity, one(kParityNone)},
        {kSetStopSize, one(kStopBits1)},
        {kSetControl, one(kControlNoFlow)},
    };
    for (const auto& st : settings) {
      QueueControlLocked(s_, ComPortCommand(st.code, st.value));
      s_.wanted |= 1u << st.code;
    }
    QueueControlLocked(s_, ComPortCommand(kSetLineStateMask, one(kLineErrors)));
    QueueControlLocked(s_, ComPortCommand(kSetModemStateMask,
                                          one(kModemCd | kModemCts | kModemDeltaCd | kModemDeltaCts)));
    QueueControlLocked(s_, ComPortCommand(kNotifyModemState, ""));
    if (s_.wantDtr >= 0)
      QueueControlLocked(s_, ComPortCommand(kSetControl, one(s_.wantDtr ? kControlDtrOn : kControlDtrOff)));
  }

  Rfc2217Shared& s_;
  std::vector<CommEvent>& events_;
};

}  // namespace

void PostNetEvent(const std::shared_ptr<Rfc2217Shared>& shared, Pump& pump, std::uint64_t generation,
                  CommEvent ev) {
  const int kind = static_cast<int>(ev);
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->queued[kind]) return;
    shared->queued[kind] = true;
  }
  std::weak_ptr<Rfc2217Shared> weak = shared;
  pump.Post([weak, generation, ev, kind] {
    auto s = weak.lock();
    if (!s) return;
    std::function<void(CommEvent)> handler;
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->queued[kind] = false;
      if (!s->open || s->generation != generation) return;
      if (s->haveState) NoteHeardLocked(*s, ev, ModemLevels(s->modem));
      handler = s->handler;
    }
    if (handler) handler(ev);
  });
}

void QueueControlLocked(Rfc2217Shared& s, std::string bytes) {
  s.out.push_back({std::move(bytes), false});
}

std::size_t QueuedLocked(const Rfc2217Shared& s) {
  std::size_t n = 0;
  for (const auto& c : s.out) n += c.bytes.size();
  return n - s.frontSent;
}

bool FlushOutLocked(Rfc2217Shared& s, int fd) {
  while (!s.out.empty()) {
    Rfc2217Shared::Chunk& c = s.out.front();
    if (c.data && s.suspended && s.frontSent == 0) return true;
    const ssize_t n = send(fd, c.bytes.data() + s.frontSent, c.bytes.size() - s.frontSent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    s.frontSent += static_cast<std::size_t>(n);
    if (s.frontSent == c.bytes.size()) {
      s.out.pop_front();
      s.frontSent = 0;
    }
  }
  return true;
}

bool MarkLostLocked(Rfc2217Shared& s) {
  if (s.lost) return false;
  s.lost = true;
  s.out.clear();
  s.frontSent = 0;
  s.changed.notify_all();
  return !s.opening;
}

std::string Rfc2217GreetingLocked(Rfc2217Shared& s) {
  s.options = TelnetOptions{kOptBinary, kOptSga, kOptComPort};
  TelnetOptions& o = s.options;
  return o.Ask(kWill, kOptBinary) + o.Ask(kDo, kOptBinary) + o.Ask(kWill, kOptSga) + o.Ask(kDo, kOptSga) +
         o.Ask(kWill, kOptComPort);
}

void RunRfc2217IoThread(std::shared_ptr<Rfc2217Shared> shared, Pump& pump, int fd, int wakeFd,
                        std::uint64_t generation) {
  std::vector<CommEvent> events;
  ServerMessages messages(*shared, events);
  auto postAll = [&] {
    for (CommEvent ev : events) PostNetEvent(shared, pump, generation, ev);
    events.clear();
  };

  for (;;) {
    bool wantOut;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->stop.load() || shared->lost) return;
      wantOut = !shared->out.empty() &&
                !(shared->suspended && shared->out.front().data && shared->frontSent == 0);
    }
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) DrainWake(wakeFd);
    if (shared->stop.load()) return;

    bool lost = false;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (n > 0) {
        shared->decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)), messages);
        if (!FlushOutLocked(*shared, fd)) lost = true;
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        lost = true;
      }
      if (lost && MarkLostLocked(*shared)) events.push_back(CommEvent::LineError);
    }
    if (!lost && (fds[1].revents & POLLOUT)) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!FlushOutLocked(*shared, fd) && MarkLostLocked(*shared)) events.push_back(CommEvent::LineError);
    }
    postAll();
  }
}

}  // namespace mg
