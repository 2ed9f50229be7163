/*
 * Turns SIGTERM and SIGINT into bytes in a pipe, and those bytes into calls posted to a pump. The
 * handler finds the pipe through one process-wide atomic, and Take counts the bytes.
 * PumpSignalWatch polls the pipe on its own thread, together with an eventfd that its destructor
 * writes to.
 */
#include "platform/linux/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace mg {

namespace {

// The write end of the signal pipe: the one thing the handler may touch.
std::atomic<int> g_signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free load");

constexpr int kSignals[] = {SIGTERM, SIGINT};

void OnSignal(int) {
  // write may change errno, and the interrupted code must find it as it was.
  const int saved = errno;
  const int fd = g_signalPipe.load(std::memory_order_relaxed);
  const char byte = 's';
  if (fd >= 0) (void)!write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    fds_[0] = fds_[1] = -1;
    return;
  }
  // Stored before the handlers go in, so that a signal arriving at once finds the pipe.
  g_signalPipe.store(fds_[1]);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (fds_[0] < 0) return;
  for (int s : kSignals) signal(s, SIG_DFL);
  g_signalPipe.store(-1);
  for (int fd : fds_) close(fd);
}

int TerminationSignals::Take() {
  if (fds_[0] < 0) return 0;
  int count = 0;
  char buf[64];
  for (;;) {
    const ssize_t n = read(fds_[0], buf, sizeof buf);
    if (n > 0) {
      count += static_cast<int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return count;
    }
  }
}

PumpSignalWatch::PumpSignalWatch(Pump& pump, std::function<void()> onSignal)
    : pump_(pump), onSignal_(std::move(onSignal)) {
  if (signals_.ReadFd() < 0) return;
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) return;
  thread_ = std::thread([this] { Watch(); });
}

PumpSignalWatch::~PumpSignalWatch() {
  if (stopFd_ >= 0) {
    const std::uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
  }
  // The thread polls stopFd_, so it must have ended before the descriptor is closed.
  if (thread_.joinable()) thread_.join();
  if (stopFd_ >= 0) close(stopFd_);
}

void PumpSignalWatch::Watch() {
  for (;;) {
    pollfd p[2] = {{signals_.ReadFd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stopping comes first: signals still in the pipe are then not posted.
    if (p[1].revents != 0) return;
    for (int n = signals_.Take(); n > 0; --n) pump_.Post(onSignal_);
  }
}

}  // namespace mg
