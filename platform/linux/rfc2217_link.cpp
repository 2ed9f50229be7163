#include "platform/linux/rfc2217_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>

#include "platform/linux/rfc2217_io.h"
#include "platform/linux/serial_posix.h"

namespace mg {

namespace {

constexpr std::string_view kScheme = "rfc2217://";

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Resolved {
  addrinfo* list = nullptr;
  int error = 0;
};

// Name look-up with a bounded wait: getaddrinfo itself takes no time limit,
// so it runs on a helper thread. When the wait runs out the helper is left
// to finish alone and frees its late result itself.
Resolved Resolve(const std::string& host, int port, int waitMs) {
  struct Job {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    Resolved result;
  };
  auto job = std::make_shared<Job>();
  std::thread([job, host, service = std::to_string(port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    Resolved r;
    r.error = getaddrinfo(host.c_str(), service.c_str(), &hints, &r.list);
    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->abandoned) {
      if (r.list) freeaddrinfo(r.list);
      return;
    }
    job->result = r;
    job->finished = true;
    job->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(job->mutex);
  if (!job->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return job->finished; })) {
    job->abandoned = true;
    return {nullptr, EAI_AGAIN};
  }
  return job->result;
}

// Non-blocking connect bounded by deadlineMs; the connected socket or -1
// with *err set.
int ConnectBounded(const addrinfo* ai, std::int64_t deadlineMs, int* err) {
  const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
    *err = errno;
    close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    const std::int64_t left = deadlineMs - NowMs();
    if (left <= 0) {
      *err = ETIMEDOUT;
      close(fd);
      return -1;
    }
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;  // re-checks the deadline
    break;
  }
  int soErr = 0;
  socklen_t len = sizeof soErr;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
  if (soErr != 0) {
    *err = soErr;
    close(fd);
    return -1;
  }
  return fd;
}

// A server that vanishes without a word (power cut, cable) is noticed by
// keep-alive within about 20 s when idle, and by the user timeout when our
// bytes stay unacknowledged.
void TuneSocket(int fd, int stallMs) {
  const int one = 1, idle = 10, interval = 5, count = 2;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // one command byte each 30 ms
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  const unsigned userTimeout = static_cast<unsigned>(stallMs);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

}  // namespace

bool ParseRfc2217Url(std::string_view url, std::string* host, int* port) {
  if (url.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = url.substr(kScheme.size());
  std::string_view h, p;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return false;
    h = rest.substr(1, close - 1);
    p = rest.substr(close + 2);
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return false;
    h = rest.substr(0, colon);
    p = rest.substr(colon + 1);
    if (h.find(':') != std::string_view::npos) return false;  // IPv6 needs brackets
  }
  if (h.empty() || p.empty() || p.size() > 5) return false;
  for (char c : h)
    if (c == '/' || c == ' ' || c == '@') return false;
  int n = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return false;
  *host = std::string(h);
  *port = n;
  return true;
}

std::string NetworkPortUrl(std::string_view machineRoot, std::string_view portName) {
  if (ComPortNumber(portName) == 0) return {};
  const std::string link = std::string(machineRoot) + "/ports/" + std::string(portName);
  char target[1024];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
  std::string t(target, static_cast<std::size_t>(n));
  if (t.compare(0, kScheme.size(), kScheme) != 0) return {};
  return t;
}

Rfc2217Link::Rfc2217Link(std::string machineRoot, Pump& pump, Limits limits)
    : root_(std::move(machineRoot)), pump_(pump), limits_(limits),
      shared_(std::make_shared<Rfc2217Shared>()) {}

Rfc2217Link::~Rfc2217Link() { Close(); }

SerialError Rfc2217Link::Fail(int number, const std::string& why) {
  StopIoThread();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return {number, shown_ + why + " (ports/" + port_ + ")"};
}

SerialError Rfc2217Link::Open(std::string_view portName) {
  port_ = std::string(portName);
  if (IsOpen()) return {kSerialErrPortInUse, "The port is already open (" + url_ + ")"};
  url_ = NetworkPortUrl(root_, portName);
  shown_ = url_.empty() ? "" : url_ + ": ";
  std::string host;
  int tcpPort = 0;
  if (!ParseRfc2217Url(url_, &host, &tcpPort))
    return Fail(kSerialErrBadPort, "not a network port address (rfc2217://HOST:PORT)");

  const std::int64_t connectDeadline = NowMs() + limits_.connectMs;
  Resolved r = Resolve(host, tcpPort, limits_.connectMs);
  if (!r.list) return Fail(kSerialErrBadPort, r.error == EAI_AGAIN ? "name look-up timed out"
                                                                    : gai_strerror(r.error));
  int err = EHOSTUNREACH;
  for (const addrinfo* ai = r.list; ai && fd_ < 0; ai = ai->ai_next)
    fd_ = ConnectBounded(ai, connectDeadline, &err);
  freeaddrinfo(r.list);
  if (fd_ < 0) {
    return Fail(kSerialErrBadPort, err == ETIMEDOUT ? "no connection within " +
                                                          std::to_string(limits_.connectMs) + " ms"
                                                    : std::strerror(err));
  }
  TuneSocket(fd_, limits_.stallMs);

  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // A fresh connection state; the handler, the generation and the wanted
    // DTR carry over.
    shared_->out.clear();
    shared_->frontSent = 0;
    shared_->in.clear();
    shared_->overflowReported = false;
    shared_->decoder.Reset();
    shared_->agreed = shared_->refused = shared_->lost = shared_->suspended = false;
    shared_->opening = true;
    shared_->negotiationReplies = 0;
    shared_->acked = shared_->wanted = 0;
    shared_->haveState = false;
    shared_->modem = 0;
    for (bool& q : shared_->queued) q = false;  // a stale one must not hold back new events
    generation = shared_->generation;
    QueueControlLocked(*shared_, Rfc2217GreetingLocked(*shared_));
    FlushOutLocked(*shared_, fd_);
  }
  shared_->stop = false;
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  io_ = std::thread(RunRfc2217IoThread, shared_, std::ref(pump_), fd_, wakeFd_, generation);
  Wake();  // the greeting may not all have gone

  std::unique_lock<std::mutex> lock(shared_->mutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.negotiateMs);
  auto settled = [&] {
    const Rfc2217Shared& s = *shared_;
    return s.lost || s.refused ||
           (s.agreed && (s.haveState || (s.wanted != 0 && (s.acked & s.wanted) == s.wanted)));
  };
  shared_->changed.wait_until(lock, deadline, settled);
  // A server answers the settings first and sends the modem state it was
  // asked for right after; the answers alone settle the open for a server
  // that never sends one, but one that does gets a moment more, so that the
  // open reports the lines against what the handler last heard of (a state
  // after the open can only be compared with the low lines read until then).
  if (shared_->agreed && !shared_->haveState && !shared_->lost) {
    const auto grace = std::min(deadline, std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(kModemStateGraceMs));
    shared_->changed.wait_until(lock, grace, [&] { return shared_->lost || shared_->haveState; });
  }
  const bool lost = shared_->lost, refused = shared_->refused, agreed = shared_->agreed;
  if (lost || refused || !agreed) {
    lock.unlock();
    // A serial server serves one client at a time and turns others away
    // by closing at once: to the user that is a port in use.
    if (lost) return Fail(kSerialErrPortInUse, "the server closed the connection during set-up "
                                               "(is another program connected to it?)");
    if (refused) return Fail(EPROTONOSUPPORT, "the server does not offer serial port control (RFC 2217)");
    return Fail(ETIMEDOUT, "no answer to the serial port negotiation within " +
                               std::to_string(limits_.negotiateMs) + " ms");
  }
  shared_->in.clear();
  shared_->overflowReported = false;
  shared_->opening = false;
  shared_->open = true;
  // A state that comes only after this is reported as changes from low by
  // the I/O thread; one that came during the set-up is compared here.
  std::vector<CommEvent> owed;
  if (shared_->haveState) owed = OwedAtOpenLocked(*shared_, ModemLevels(shared_->modem));
  lock.unlock();
  for (CommEvent ev : owed) PostNetEvent(shared_, pump_, generation, ev);
  lastOut_ = 0;
  return {};
}

void Rfc2217Link::Wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void Rfc2217Link::StopIoThread() {
  shared_->stop = true;
  Wake();
  if (io_.joinable()) io_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
}

void Rfc2217Link::Close() {
  if (fd_ < 0) return;
  StopIoThread();
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->open = false;
    ++shared_->generation;  // events still queued for this connection are dropped
    shared_->out.clear();
    shared_->frontSent = 0;
    shared_->in.clear();
  }
  ::close(fd_);
  fd_ = -1;
}

void Rfc2217Link::DiscardInput() {
  if (fd_ < 0) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->in.clear();
  shared_->overflowReported = false;
}

void Rfc2217Link::DiscardOutput() {
  if (fd_ < 0) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // Data not yet begun goes; control messages and a half-sent chunk stay, or
  // the server would read the rest of the stream out of step.
  auto& out = shared_->out;
  std::deque<Rfc2217Shared::Chunk> kept;
  bool frontKept = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool started = i == 0 && shared_->frontSent > 0;
    if (!out[i].data || started) {
      frontKept = frontKept || i == 0;
      kept.push_back(std::move(out[i]));
    }
  }
  if (!frontKept) shared_->frontSent = 0;
  out = std::move(kept);
}

int Rfc2217Link::InputCount() {
  if (fd_ < 0) return 0;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return static_cast<int>(shared_->in.size());
}

int Rfc2217Link::OutputCount() {
  if (fd_ < 0) return 0;
  std::size_t queued;
  bool postLoss = false;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->lost) return 0;
    if (!FlushOutLocked(*shared_, fd_)) postLoss = MarkLostLocked(*shared_);
    queued = QueuedLocked(*shared_);
    generation = shared_->generation;
  }
  int unacked = 0;
  if (!postLoss && ioctl(fd_, SIOCOUTQ, &unacked) != 0) unacked = 0;
  int total = postLoss ? 0 : static_cast<int>(queued) + std::max(unacked, 0);

  // Output that does not move for stallMs: the server has stopped taking
  // data (or is gone); a caller draining OutputCount must not wait forever.
  const std::int64_t now = NowMs();
  if (total == 0 || total < lastOut_ || lastOut_ == 0) lastOutMoveMs_ = now;
  lastOut_ = total;
  if (total > 0 && now - lastOutMoveMs_ > limits_.stallMs) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    postLoss = MarkLostLocked(*shared_);
    total = 0;
  }
  if (postLoss) {
    ::shutdown(fd_, SHUT_RDWR);  // the I/O thread sees the end and stops
    PostNetEvent(shared_, pump_, generation, CommEvent::LineError);
    return 0;
  }
  if (total > 0) Wake();
  return total;
}

void Rfc2217Link::Write(std::string_view bytes) {
  if (fd_ < 0 || bytes.empty()) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->lost) return;
  shared_->out.push_back({rfc2217::EscapeData(bytes), true});
  if (!FlushOutLocked(*shared_, fd_)) {
    ::shutdown(fd_, SHUT_RDWR);  // the I/O thread notices and reports the loss
    return;
  }
  if (!shared_->out.empty()) Wake();
}

std::string Rfc2217Link::ReadAll() {
  if (fd_ < 0) return {};
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::string out = std::move(shared_->in);
  shared_->in.clear();
  shared_->overflowReported = false;
  return out;
}

bool Rfc2217Link::CtsHigh() {
  if (fd_ < 0) return false;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return (shared_->modem & rfc2217::kModemCts) != 0;
}

bool Rfc2217Link::CdHigh() {
  if (fd_ < 0) return false;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return (shared_->modem & rfc2217::kModemCd) != 0;
}

void Rfc2217Link::SetDtr(bool on) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->wantDtr = on ? 1 : 0;
  if (fd_ < 0 || !shared_->agreed || shared_->lost) return;
  QueueControlLocked(*shared_, rfc2217::ComPortCommand(
                                   rfc2217::kSetControl,
                                   std::string(1, static_cast<char>(on ? rfc2217::kControlDtrOn
                                                                       : rfc2217::kControlDtrOff))));
  FlushOutLocked(*shared_, fd_);
  if (!shared_->out.empty()) Wake();
}

void Rfc2217Link::SetCommEventHandler(std::function<void(CommEvent)> handler) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->handler = std::move(handler);
}

}  // namespace mg
