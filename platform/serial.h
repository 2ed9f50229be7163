#pragma once
// The serial port the UPS hangs on. One instance for the whole program.
// Bytes pass one to one (NUL and 0x80..0xFF included); text on this
// interface is a byte string, one char per byte (Latin-1).
//
// Threading: UI thread only. The comm event handler is invoked on the UI
// thread (implementations marshal it through the Pump).

#include <functional>
#include <string>
#include <string_view>

namespace mg {

// Error numbers of an open that failed. The two the connection code tells
// apart; every other failure carries the system's errno-based number and text.
inline constexpr int kSerialErrBadPort = 8002;      // no such port on this PC
inline constexpr int kSerialErrPortInUse = 8005;    // already open (us or another process)

struct SerialError {
  int number = 0;           // 0: success
  std::string description;  // human-readable, empty on success
  bool ok() const { return number == 0; }
};

enum class CommEvent { CtsChange, CdChange, LineError };

// How the open port sees its CTS and CD lines.
//   kEvents   the driver wakes a watcher on every change (no polling)
//   kPolling  the lines are read at a fixed interval (the driver refuses
//             change notification)
//   kNone     the driver has no modem lines at all (a pseudo-terminal):
//             no comm event is ever raised and the line levels mean nothing
enum class LineWatch { kEvents, kPolling, kNone };

// The ports a user chooses from: "COM1" to "COM9". A port is known by its
// name from the store to the link; the link resolves the name (a link
// ports/<name> under the machine root, or the built-in device of that
// number). The number of a valid name, 1..9; 0 for anything else.
inline int ComPortNumber(std::string_view portName) {
  if (portName.size() != 4 || portName.substr(0, 3) != "COM") return 0;
  const char d = portName[3];
  return d >= '1' && d <= '9' ? d - '0' : 0;
}

class SerialLink {
 public:
  virtual ~SerialLink() = default;

  virtual bool IsOpen() const = 0;
  // Applies the port ("COM1".."COM9"), "19200,n,8,1" and no handshaking,
  // then opens. Any other name is kSerialErrBadPort. On failure the port
  // stays closed and the error says why.
  virtual SerialError Open(std::string_view portName) = 0;
  virtual void Close() = 0;
  // The name last given to Open (even if that open failed).
  virtual const std::string& PortName() const = 0;

  // Drops received bytes not yet taken; silent when closed.
  virtual void DiscardInput() = 0;
  // Drops queued bytes not yet sent; silent when closed.
  virtual void DiscardOutput() = 0;
  // Received bytes waiting; 0 when closed.
  virtual int InputCount() = 0;
  // Queued bytes not yet on the line; 0 when closed. Reaches 0 only when the
  // last byte has been handed to the line.
  virtual int OutputCount() = 0;
  // Queues the bytes and returns at once, without waiting for them to leave.
  virtual void Write(std::string_view bytes) = 0;
  // Takes every waiting byte; empty when nothing waits or closed.
  virtual std::string ReadAll() = 0;

  virtual bool CtsHigh() = 0;
  virtual bool CdHigh() = 0;
  virtual void SetDtr(bool on) = 0;
  // The line watch of the open port (see LineWatch); kEvents while closed,
  // so that a closed port is judged by its line levels as before.
  virtual LineWatch LineWatchMode() { return LineWatch::kEvents; }

  // Raised on the UI thread when CTS or CD change or a line error occurs.
  // Events of an earlier opening of the port are dropped; instead, every
  // open after the first raises the change event of each line whose level
  // differs from the one the handler last heard of, so that a line that
  // moved while the port was being reopened is not lost.
  virtual void SetCommEventHandler(std::function<void(CommEvent)> handler) = 0;
};

}  // namespace mg
