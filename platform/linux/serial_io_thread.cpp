// The I/O thread of an open serial port, and the watcher of its lines.
//
// Line changes are events where the driver can tell them: a watcher thread
// blocks in TIOCMIWAIT on CTS|CD and, when it returns, compares the
// interrupt counters (TIOCGICOUNT) with the last ones it reported, so that
// a pulse shorter than the time between two waits is reported too (the
// line levels alone would look unchanged). Before each wait it looks once
// more, so that an edge between two waits is not left for the next one.
// On close the watcher is woken by a signal sent to that thread alone; its
// handler does nothing and is installed without SA_RESTART, so the ioctl
// returns EINTR and the thread sees the stop flag. The signal is sent again
// every few milliseconds until the thread has ended: one that arrived just
// before the thread entered the ioctl is not lost that way.
//
// Where the driver refuses TIOCMIWAIT (ENOTTY, EINVAL: some USB adapters)
// the lines are read every kLinePollMs instead, with the same counter
// check. Where it has no modem lines at all (TIOCMGET fails: a pseudo-
// terminal) nothing is watched and no line event is ever raised.
//
// The I/O thread itself waits (poll) for the driver to accept more of the
// transmit buffer (POLLOUT), for a hang-up, and for the wake-up eventfd of
// Write and Close; with no line polling it sleeps until one of those.

#include <atomic>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include "platform/linux/serial_io.h"

namespace mg {
namespace {

constexpr int kLinePollMs = 50;
constexpr int kStopResendMs = 2;

int WakeSignal() { return SIGRTMIN + 4; }

void NoOpHandler(int) {}

void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = NoOpHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the blocked ioctl must return EINTR
    sigaction(WakeSignal(), &sa, nullptr);
  });
}

int ReadModemBits(int fd) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return -1;
  return bits;
}

bool ReadCounters(int fd, serial_icounter_struct* out) {
  return ioctl(fd, TIOCGICOUNT, out) == 0;
}

void DrainWake(int wakeFd) {
  std::uint64_t v;
  while (read(wakeFd, &v, sizeof v) > 0) {
  }
}

bool Verbose() {
  const char* v = std::getenv("MAINSGUARD_VERBOSE");
  return v && *v && std::string_view(v) != "0";
}

const char* WatchName(LineWatch w) {
  switch (w) {
    case LineWatch::kEvents: return "events (TIOCMIWAIT)";
    case LineWatch::kPolling: return "polling every 50 ms (the driver has no change notification)";
    case LineWatch::kNone: return "none (the port has no modem lines)";
  }
  return "";
}

// The last line state reported; tells what changed since.
class LineTracker {
 public:
  LineTracker(int fd, std::function<void(CommEvent)> post) : fd_(fd), post_(std::move(post)) {
    bits_ = ReadModemBits(fd_);
    counters_ = ReadCounters(fd_, &count_);
  }
  // Posts an event for every line that moved since the last look; true when
  // anything did.
  bool Report() {
    const int bits = ReadModemBits(fd_);
    if (bits < 0) return false;
    bool cts = ((bits ^ bits_) & TIOCM_CTS) != 0;
    bool cd = ((bits ^ bits_) & TIOCM_CAR) != 0;
    bool error = false;
    serial_icounter_struct count{};
    if (counters_ && ReadCounters(fd_, &count)) {
      cts = cts || count.cts != count_.cts;
      cd = cd || count.dcd != count_.dcd;
      error = count.frame != count_.frame || count.overrun != count_.overrun ||
              count.parity != count_.parity || count.buf_overrun != count_.buf_overrun;
      count_ = count;
    }
    bits_ = bits;
    if (error) post_(CommEvent::LineError);
    if (cts) post_(CommEvent::CtsChange);
    if (cd) post_(CommEvent::CdChange);
    return cts || cd || error;
  }

 private:
  int fd_;
  std::function<void(CommEvent)> post_;
  int bits_ = -1;
  bool counters_ = false;
  serial_icounter_struct count_{};
};

// Blocks in TIOCMIWAIT until stopped. Returns having set lineWatch to
// kPolling when the driver refuses it.
void WatchLines(SerialIoShared& shared, const std::atomic<bool>& stop, int fd, int wakeFd,
                std::function<void(CommEvent)> post) {
  LineTracker lines(fd, std::move(post));
  while (!stop.load()) {
    if (lines.Report()) continue;  // moved since the last look: look again first
    if (stop.load()) break;
    if (ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_CAR) == 0) continue;
    if (errno == EINTR) continue;
    if (errno == ENOTTY || errno == EINVAL || errno == ENOSYS || errno == 515 /* ENOIOCTLCMD */) {
      shared.lineWatch = static_cast<int>(LineWatch::kPolling);
      ReportLineWatch(shared.device, LineWatch::kPolling);
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
    break;  // refused, or the device is gone (the I/O thread reports the hang-up)
  }
}

}  // namespace

void InterruptibleThread::Start(std::function<void(const std::atomic<bool>& stop)> body) {
  Stop();
  InstallWakeHandler();
  stop_ = false;
  done_ = false;
  thread_ = std::thread([this, body = std::move(body)] {
    // Whatever mask the creating thread had, this one must take the signal.
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    body(stop_);
    done_ = true;
  });
}

void InterruptibleThread::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  const pthread_t handle = thread_.native_handle();
  while (!done_.load()) {
    pthread_kill(handle, WakeSignal());
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopResendMs));
  }
  thread_.join();
}

LineWatch ProbeLineWatch(int fd) {
  return ReadModemBits(fd) < 0 ? LineWatch::kNone : LineWatch::kEvents;
}

namespace {
std::atomic<bool> g_missingLinesNote{true};
}  // namespace

void SetMissingLinesNote(bool on) { g_missingLinesNote = on; }

void ReportLineWatch(const std::string& device, LineWatch watch) {
  if (watch == LineWatch::kNone && g_missingLinesNote) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (told.insert(device).second) {
      std::fprintf(stderr,
                   "mainsguard: line monitoring is not available on %s: the port has no modem "
                   "lines, so a mains failure or critical alarm of the UPS cannot be seen\n",
                   device.c_str());
    }
  }
  if (Verbose()) {
    std::printf("mainsguard: line watch on %s: %s\n", device.c_str(), WatchName(watch));
    std::fflush(stdout);
  }
}

bool FlushPendingLocked(SerialIoShared& shared, int fd) {
  std::string& p = shared.pending;
  std::size_t done = 0;
  bool ok = true;
  while (done < p.size()) {
    const ssize_t n = write(fd, p.data() + done, p.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The device is gone or refuses: these bytes can never leave.
    done = p.size();
    ok = false;
  }
  p.erase(0, done);
  return ok;
}

void NoteHeardLocked(SerialIoShared& shared, CommEvent ev, int levels) {
  const int bit = ev == CommEvent::CtsChange ? kLevelCts : ev == CommEvent::CdChange ? kLevelCd : 0;
  if (bit == 0) return;
  if (shared.heard < 0) shared.heard = levels;
  shared.heard = (shared.heard & ~bit) | (levels & bit);
}

std::vector<CommEvent> OwedAtOpenLocked(SerialIoShared& shared, int levels) {
  std::vector<CommEvent> owed;
  if (shared.heard < 0) {
    shared.heard = levels;
    return owed;
  }
  const int moved = shared.heard ^ levels;
  if (moved & kLevelCts) owed.push_back(CommEvent::CtsChange);
  if (moved & kLevelCd) owed.push_back(CommEvent::CdChange);
  return owed;
}

int ReadLevels(int fd) {
  const int bits = ReadModemBits(fd);
  if (bits < 0) return -1;
  return ((bits & TIOCM_CTS) ? kLevelCts : 0) | ((bits & TIOCM_CAR) ? kLevelCd : 0);
}

void PostCommEvent(const std::shared_ptr<SerialIoShared>& shared, Pump& pump,
                   std::uint64_t generation, CommEvent ev) {
  std::weak_ptr<SerialIoShared> weak = shared;
  pump.Post([weak, generation, ev] {
    auto s = weak.lock();
    if (!s) return;
    std::function<void(CommEvent)> handler;
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      if (!s->open || s->generation != generation) return;
      const int levels = s->fd >= 0 ? ReadLevels(s->fd) : -1;
      if (levels >= 0) NoteHeardLocked(*s, ev, levels);
      handler = s->handler;
    }
    if (handler) handler(ev);
  });
}

void RunSerialIoThread(std::shared_ptr<SerialIoShared> shared, Pump& pump, int fd, int wakeFd,
                       std::uint64_t generation) {
  bool hungUp = false;
  auto post = [shared, &pump, generation](CommEvent ev) {
    PostCommEvent(shared, pump, generation, ev);
  };

  InterruptibleThread watcher;
  if (static_cast<LineWatch>(shared->lineWatch.load()) == LineWatch::kEvents) {
    watcher.Start([&shared, fd, wakeFd, post](const std::atomic<bool>& stop) {
      WatchLines(*shared, stop, fd, wakeFd, post);
    });
  }
  std::unique_ptr<LineTracker> polled;  // made when the watcher falls back

  while (!shared->stop.load()) {
    bool wantOut;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      wantOut = !shared->pending.empty();
    }
    const bool polling = static_cast<LineWatch>(shared->lineWatch.load()) == LineWatch::kPolling;
    if (polling && !polled) polled = std::make_unique<LineTracker>(fd, post);
    pollfd fds[2] = {{wakeFd, POLLIN, 0},
                     {hungUp ? -1 : fd, static_cast<short>(wantOut ? POLLOUT : 0), 0}};
    poll(fds, 2, polling ? kLinePollMs : -1);
    if (fds[0].revents & POLLIN) DrainWake(wakeFd);
    if (shared->stop.load()) break;

    if (!hungUp && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // The far end hung up (a pty whose master closed, a device unplugged).
      // Reported once; afterwards the descriptor is left out of the poll so
      // the thread does not spin on a permanent hang-up.
      hungUp = true;
      post(CommEvent::LineError);
    }
    if (wantOut) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!FlushPendingLocked(*shared, fd)) post(CommEvent::LineError);
    }
    if (polled) polled->Report();
  }
  watcher.Stop();
}

}  // namespace mg
