#include "platform/linux/serial_posix.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/serial_io.h"

namespace mg {

namespace {
// The device numbers of pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
}  // namespace

SerialError SerialErrorFromErrno(int err, std::string_view path) {
  std::string text = std::strerror(err);
  if (!path.empty()) text += " (" + std::string(path) + ")";
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return {kSerialErrBadPort, std::move(text)};
    case EBUSY:
    case EWOULDBLOCK:
      return {kSerialErrPortInUse, std::move(text)};
    default:
      return {err, std::move(text)};
  }
}

std::string SerialDevicePath(std::string_view machineRoot, std::string_view portName) {
  const int portNumber = ComPortNumber(portName);
  if (portNumber == 0) return {};
  std::string link = std::string(machineRoot) + "/ports/" + std::string(portName);
  struct stat st;
  // lstat: a link that points nowhere still names the port (and then opens
  // as "no such port"), rather than silently falling back to a built-in one.
  if (lstat(link.c_str(), &st) == 0) return link;
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

PosixSerialLink::PosixSerialLink(std::string machineRoot, Pump& pump)
    : root_(std::move(machineRoot)), pump_(pump), net_(root_, pump), shared_(std::make_shared<SerialIoShared>()) {}

PosixSerialLink::~PosixSerialLink() { Close(); }

SerialError PosixSerialLink::Open(std::string_view portName) {
  port_ = std::string(portName);
  if (IsOpen()) return {kSerialErrPortInUse, "The port is already open (" + device_ + ")"};
  const std::string path = SerialDevicePath(root_, portName);
  if (path.empty()) return {kSerialErrBadPort, "Invalid port number"};
  device_ = path;
  if (!NetworkPortUrl(root_, portName).empty()) return net_.Open(portName);
  // Messages name the link and what it points to: that is what the user fixes.
  std::string shown = path;
  char target[4096];
  const ssize_t len = readlink(path.c_str(), target, sizeof target - 1);
  if (len > 0) shown += " -> " + std::string(target, static_cast<size_t>(len));

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SerialErrorFromErrno(errno, shown);
  if (!isatty(fd)) {
    ::close(fd);
    return SerialErrorFromErrno(ENOTTY, shown);
  }
  // The lock is taken before anything touches the line settings, so a
  // refused open leaves the other owner's port as it was.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return SerialErrorFromErrno(err, shown);
  }
  ioctl(fd, TIOCEXCL);  // keeps out other users' opens; root passes it, hence the lock
  fd_ = fd;
  struct stat st{};
  pseudoTerminal_ = fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= kPtySlaveMajorFirst &&
                    major(st.st_rdev) <= kPtySlaveMajorLast;
  if (SerialError e = Configure(); !e.ok()) {
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    return e;
  }
  tcflush(fd_, TCIOFLUSH);
  ApplyDtr();
  StartIoThread();
  return {};
}

SerialError PosixSerialLink::Configure() {
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return SerialErrorFromErrno(errno, device_);
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return SerialErrorFromErrno(errno, device_);
  return {};
}

void PosixSerialLink::StartIoThread() {
  const int levels = ReadLevels(fd_);
  std::uint64_t generation;
  std::vector<CommEvent> owed;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->pending.clear();
    shared_->open = true;
    generation = shared_->generation;
    shared_->device = device_;
    shared_->fd = fd_;
    if (levels >= 0) owed = OwedAtOpenLocked(*shared_, levels);
  }
  for (CommEvent ev : owed) PostCommEvent(shared_, pump_, generation, ev);
  const LineWatch watch = ProbeLineWatch(fd_);
  shared_->lineWatch = static_cast<int>(watch);
  ReportLineWatch(device_, watch);
  shared_->stop = false;
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  io_ = std::thread(RunSerialIoThread, shared_, std::ref(pump_), fd_, wakeFd_, generation);
}

void PosixSerialLink::StopIoThread() {
  shared_->stop = true;
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
  if (io_.joinable()) io_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
}

void PosixSerialLink::Close() {
  net_.Close();
  if (fd_ < 0) return;
  StopIoThread();
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->open = false;
    shared_->fd = -1;
    ++shared_->generation;  // events still queued for this open are dropped
    shared_->pending.clear();
  }
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also releases the flock
  fd_ = -1;
}

void PosixSerialLink::DiscardInput() {
  if (net_.IsOpen()) return net_.DiscardInput();
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

void PosixSerialLink::DiscardOutput() {
  if (net_.IsOpen()) return net_.DiscardOutput();
  if (fd_ < 0) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->pending.clear();
  // What the driver still holds for the line goes too. A pseudo-terminal
  // holds nothing for a line: what it took is with the far end already
  // (TIOCOUTQ reads 0, so the drain never waits for it), and a flush there
  // takes back bytes the far end has only not read yet, such as the last
  // command's CR when a reply wait was met by an earlier reply's tail.
  if (!pseudoTerminal_) tcflush(fd_, TCOFLUSH);
}

int PosixSerialLink::InputCount() {
  if (net_.IsOpen()) return net_.InputCount();
  if (fd_ < 0) return 0;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

int PosixSerialLink::OutputCount() {
  if (net_.IsOpen()) return net_.OutputCount();
  if (fd_ < 0) return 0;
  std::size_t pending;
  bool ok;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ok = FlushPendingLocked(*shared_, fd_);
    pending = shared_->pending.size();
    generation = shared_->generation;
  }
  if (!ok) PostCommEvent(shared_, pump_, generation, CommEvent::LineError);
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  return static_cast<int>(pending) + queued;
}

void PosixSerialLink::Write(std::string_view bytes) {
  if (net_.IsOpen()) return net_.Write(bytes);
  if (fd_ < 0 || bytes.empty()) return;
  bool ok, wake;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->pending.append(bytes);
    ok = FlushPendingLocked(*shared_, fd_);
    wake = !shared_->pending.empty();
    generation = shared_->generation;
  }
  if (!ok) PostCommEvent(shared_, pump_, generation, CommEvent::LineError);
  if (wake) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

std::string PosixSerialLink::ReadAll() {
  if (net_.IsOpen()) return net_.ReadAll();
  std::string out;
  if (fd_ < 0) return out;
  char buf[4096];
  // One call takes at most kMaxReadBytes: a device that never stops sending
  // cannot grow the reply without end; the rest waits in the driver for
  // the next call, which the reply parsers then see bounded too.
  while (out.size() < kMaxReadBytes) {
    const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, kMaxReadBytes - out.size()));
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing more waiting (EAGAIN), or the device is gone
  }
  return out;
}

bool PosixSerialLink::CtsHigh() {
  if (net_.IsOpen()) return net_.CtsHigh();
  int bits = 0;
  return fd_ >= 0 && ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CTS) != 0;
}

bool PosixSerialLink::CdHigh() {
  if (net_.IsOpen()) return net_.CdHigh();
  int bits = 0;
  return fd_ >= 0 && ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
}

bool PosixSerialLink::HasModemLines() const {
  // A network serial port reports its lines by notification.
  if (net_.IsOpen()) return true;
  int bits = 0;
  return fd_ >= 0 && ioctl(fd_, TIOCMGET, &bits) == 0;
}

void PosixSerialLink::SetDtr(bool on) {
  wantDtr_ = on;
  net_.SetDtr(on);  // a network port keeps it too and applies it at its opens
  ApplyDtr();
}

void PosixSerialLink::ApplyDtr() {
  if (fd_ < 0) return;
  int bit = TIOCM_DTR;
  ioctl(fd_, wantDtr_ ? TIOCMBIS : TIOCMBIC, &bit);  // fails quietly where there is no DTR (pty)
}

LineWatch PosixSerialLink::LineWatchMode() {
  if (fd_ < 0) return LineWatch::kEvents;
  return static_cast<LineWatch>(shared_->lineWatch.load());
}

void PosixSerialLink::SetCommEventHandler(std::function<void(CommEvent)> handler) {
  net_.SetCommEventHandler(handler);
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->handler = std::move(handler);
}

}  // namespace mg
