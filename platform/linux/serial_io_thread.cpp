// The I/O thread of an open serial port.
//
// Line changes are found by polling, not by TIOCMIWAIT: TIOCMIWAIT blocks
// in the driver until a line moves and only a signal gets the thread out of
// it, so Close could not stop the watcher cleanly (and the thread would keep
// the device, and our lock on it, held). Every kLinePollMs the thread reads
// the lines with TIOCMGET and, where the driver keeps them, the interrupt
// counters (TIOCGICOUNT): a counter that moved while the state looks the
// same still reports the change, so pulses shorter than the poll interval
// are not lost. Drivers without TIOCMGET (a pseudo-terminal) report no line
// changes; their lines read as low.
//
// The same poll waits for the driver to accept more of the transmit buffer
// (POLLOUT) and for the wake-up eventfd of Write and Close.

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/serial_io.h"

namespace mg {
namespace {

constexpr int kLinePollMs = 50;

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

}  // namespace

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
      handler = s->handler;
    }
    if (handler) handler(ev);
  });
}

void RunSerialIoThread(std::shared_ptr<SerialIoShared> shared, Pump& pump, int fd, int wakeFd,
                       std::uint64_t generation) {
  int lastBits = ReadModemBits(fd);
  serial_icounter_struct lastCount{};
  bool haveCounters = ReadCounters(fd, &lastCount);
  bool hungUp = false;
  auto post = [&](CommEvent ev) { PostCommEvent(shared, pump, generation, ev); };

  while (!shared->stop.load()) {
    bool wantOut;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      wantOut = !shared->pending.empty();
    }
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {hungUp ? -1 : fd, static_cast<short>(wantOut ? POLLOUT : 0), 0}};
    poll(fds, 2, kLinePollMs);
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

    if (lastBits >= 0) {
      const int bits = ReadModemBits(fd);
      if (bits >= 0) {
        bool cts = ((bits ^ lastBits) & TIOCM_CTS) != 0;
        bool cd = ((bits ^ lastBits) & TIOCM_CAR) != 0;
        serial_icounter_struct count{};
        if (haveCounters && ReadCounters(fd, &count)) {
          cts = cts || count.cts != lastCount.cts;
          cd = cd || count.dcd != lastCount.dcd;
          if (count.frame != lastCount.frame || count.overrun != lastCount.overrun ||
              count.parity != lastCount.parity || count.buf_overrun != lastCount.buf_overrun)
            post(CommEvent::LineError);
          lastCount = count;
        }
        if (cts) post(CommEvent::CtsChange);
        if (cd) post(CommEvent::CdChange);
        lastBits = bits;
      }
    }
  }
}

}  // namespace mg
