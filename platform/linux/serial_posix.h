#pragma once
// The program's serial port over POSIX termios.
//
// COMn (n = 1..9) is the device the link "<machine root>/ports/COMn" points
// to when that link exists, else /dev/ttyS<n-1>. The port runs at
// "19200,n,8,1", raw, without flow control (no RTS/CTS, no XON/XOFF);
// CLOCAL so a missing carrier neither blocks the open nor hangs up the port.
//
// Open errors: a port number outside 1..9 or a device that does not exist
// -> kSerialErrBadPort (8002); a device that is already open, by this
// process or any other (TIOCEXCL plus an exclusive flock, because root
// passes TIOCEXCL) -> kSerialErrPortInUse (8005); anything else (a link to a
// file that is not a terminal, no permission, ...) -> the errno number with
// the system's text and the device path.
//
// Transmit: Write hands what the kernel takes at once to the driver and
// keeps the rest in our own buffer, which a background I/O thread pushes out
// as the driver drains. OutputCount counts that buffer plus the driver's
// queue (TIOCOUTQ), so it reaches 0 only when the last byte has gone.
// A hard write error (device gone) drops the unsent bytes and raises
// CommEvent::LineError, so a caller draining OutputCount never waits forever.
//
// Line changes: a watcher thread blocks until CTS or CD move and posts the
// comm event to the UI thread through Pump::Post (see serial_io_thread.cpp
// for how, and for the polling and no-lines cases).
//
// Network ports: when the port link's target is "rfc2217://HOST:PORT" the
// open goes to an Rfc2217Link instead, and every call follows it until
// Close (see rfc2217_link.h for its contract). The choice is made afresh at
// every Open, so relinking a port needs no restart. The DTR state given to
// SetDtr is kept for network ports and applied at each of their opens.
//
// Threading: every member is called on the UI thread; the comm event
// handler runs there too. Events still queued when the port closes are
// dropped.

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/rfc2217_link.h"
#include "platform/pump.h"
#include "platform/serial.h"

namespace mg {

// Turns an errno value from an operation on path into our error: number =
// errno, description = the system's text followed by the path. ENOENT,
// ENXIO and ENODEV (no such device) become kSerialErrBadPort; EBUSY and
// EWOULDBLOCK (held by someone else) become kSerialErrPortInUse.
SerialError SerialErrorFromErrno(int err, std::string_view path);

// The device a port number stands for under machineRoot (see above);
// empty for a number outside 1..9.
std::string SerialDevicePath(std::string_view machineRoot, std::string_view portName);

struct SerialIoShared;  // state shared with the I/O thread

class PosixSerialLink : public SerialLink {
 public:
  // pump receives the comm events (Post is used from the I/O thread).
  PosixSerialLink(std::string machineRoot, Pump& pump);
  ~PosixSerialLink() override;

  // The most one ReadAll returns (as much as the network link buffers).
  static constexpr std::size_t kMaxReadBytes = 65536;
  PosixSerialLink(const PosixSerialLink&) = delete;
  PosixSerialLink& operator=(const PosixSerialLink&) = delete;

  bool IsOpen() const override { return fd_ >= 0 || net_.IsOpen(); }
  // Opening while this link is open gives kSerialErrPortInUse and leaves
  // the open port as it is (callers close first to switch ports).
  SerialError Open(std::string_view portName) override;
  void Close() override;
  const std::string& PortName() const override { return port_; }
  void DiscardInput() override;
  void DiscardOutput() override;
  int InputCount() override;
  int OutputCount() override;
  void Write(std::string_view bytes) override;
  std::string ReadAll() override;
  bool CtsHigh() override;
  bool CdHigh() override;
  // Whether the open port reports modem lines at all (a pseudo-terminal
  // does not: CtsHigh and CdHigh then read false without meaning it).
  bool HasModemLines() const;
  void SetDtr(bool on) override;
  void SetCommEventHandler(std::function<void(CommEvent)> handler) override;
  // Events, polling (the driver refuses change notification) or none (no
  // modem lines: a pty). See serial_io_thread.cpp.
  LineWatch LineWatchMode() override;

  // The device path the last Open used (empty before the first one).
  const std::string& DevicePath() const { return device_; }

 private:
  SerialError Configure();
  void ApplyDtr();
  void StartIoThread();
  void StopIoThread();

  std::string root_;
  Pump& pump_;
  Rfc2217Link net_;
  std::string port_;
  int fd_ = -1;
  bool pseudoTerminal_ = false;  // the open device is a pty (the simulator's)
  // DTR as last asked for; applied at every open, since opening a port
  // raises DTR again whatever was set before.
  bool wantDtr_ = true;
  int wakeFd_ = -1;  // eventfd that wakes the I/O thread
  std::string device_;
  std::shared_ptr<SerialIoShared> shared_;
  std::thread io_;
};

}  // namespace mg
