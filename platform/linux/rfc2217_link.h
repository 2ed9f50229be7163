#pragma once
// A serial port behind a network serial server (a device server, ser2net,
// the simulator's --listen): telnet with the COM-PORT-OPTION over TCP.
//
// COMn is a network port when "<machine root>/ports/COMn" is a symbolic link
// whose target is the text "rfc2217://HOST:PORT" (HOST a name, an IPv4
// address or an IPv6 address in brackets). The link is read at every Open,
// so a changed link takes effect at the next connection.
//
// Open, in order, each step bounded:
//   1. connect (non-blocking, at most Limits::connectMs, name look-up
//      included). Refused, unreachable, unknown host, no answer in time or a
//      target that is not a valid address -> kSerialErrBadPort (8002), the
//      description naming the server ("rfc2217://192.0.2.7:7001: Connection
//      refused (ports/COM1)").
//   2. telnet: binary both ways, suppress go-ahead, and the COM-PORT-OPTION.
//      A server that refuses the option -> EPROTONOSUPPORT; one that does
//      not answer within Limits::negotiateMs -> ETIMEDOUT; one that closes
//      the connection (a server busy with another client turns it away so)
//      -> kSerialErrPortInUse (8005). Each with the server in the text.
//   3. 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control, the
//      DTR state last given to SetDtr (nothing when never given), masks for
//      the receive errors and for CTS and CD, and one request for the
//      current modem state. Open returns when the first state arrived, or
//      when the server has answered every setting (a server over a port
//      without modem lines may never send one), or at the same
//      negotiateMs deadline; the lines then read low until a state comes.
//   Bytes that arrived during these steps are discarded.
//
// Open while open -> kSerialErrPortInUse, as on a local port.
//
// Data: 0xFF is doubled on the way out and undoubled on the way in; every
// other byte passes as it is. Write queues and returns at once; OutputCount
// counts our queue plus what the socket has not had acknowledged, so it
// reaches 0 only when the server has taken the last byte. The receive buffer
// holds up to kMaxInputBytes; beyond that bytes are dropped with one
// CommEvent::LineError, as an overrun on a local port.
//
// Lines: CTS and CD come from the server's modem-state notifications, which
// a background thread turns into CommEvent::CtsChange / CdChange on the UI
// thread through Pump::Post (no polling; events of an earlier opening are
// dropped). Receive errors the server reports become CommEvent::LineError.
//
// A lost connection (closed by the server, reset, keep-alive or output
// unacknowledged for Limits::stallMs) is a lost port: one
// CommEvent::LineError, nothing more is read, writes are dropped,
// OutputCount is 0, the port stays "open" until Close, and the next Open
// connects afresh. The lines keep their last known state: a vanished server
// says nothing about the mains.
//
// Hostile peers: subnegotiations are bounded (rfc2217::kMaxSubnegotiation),
// option requests are answered at most kMaxNegotiationReplies times per
// connection, the input is bounded as above and output that does not move
// ends the connection; nothing a server sends grows memory without bound or
// blocks the UI thread beyond the limits.
//
// Threading: every member on the UI thread; the comm event handler runs
// there too.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/pump.h"
#include "platform/serial.h"

namespace mg {

// "rfc2217://HOST:PORT" -> host and port (1..65535). IPv6 hosts are written
// in brackets ("rfc2217://[::1]:7001"); *host gets them without.
bool ParseRfc2217Url(std::string_view url, std::string* host, int* port);

// The target text of ports/COMn when it names a network port; empty when
// the port is a local device (or has no link).
std::string NetworkPortUrl(std::string_view machineRoot, std::string_view portName);

struct Rfc2217Shared;  // state shared with the I/O thread

class Rfc2217Link : public SerialLink {
 public:
  struct Limits {
    int connectMs = 3000;    // name look-up plus TCP connect
    int negotiateMs = 3000;  // from connected to settings answered
    int stallMs = 10000;     // queued output that does not move -> lost
  };
  static constexpr std::size_t kMaxInputBytes = 65536;
  static constexpr int kMaxNegotiationReplies = 32;
  // How long an open that has its settings answered still waits for the
  // modem state (within the negotiation limit).
  static constexpr int kModemStateGraceMs = 250;

  Rfc2217Link(std::string machineRoot, Pump& pump) : Rfc2217Link(std::move(machineRoot), pump, Limits{}) {}
  Rfc2217Link(std::string machineRoot, Pump& pump, Limits limits);
  ~Rfc2217Link() override;
  Rfc2217Link(const Rfc2217Link&) = delete;
  Rfc2217Link& operator=(const Rfc2217Link&) = delete;

  bool IsOpen() const override { return fd_ >= 0; }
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
  // Kept and applied at every Open; sent at once when open.
  void SetDtr(bool on) override;
  void SetCommEventHandler(std::function<void(CommEvent)> handler) override;

  // The URL the last Open used.
  const std::string& Url() const { return url_; }

 private:
  SerialError Fail(int number, const std::string& why);
  void StopIoThread();
  void Wake();

  std::string root_;
  Pump& pump_;
  Limits limits_;
  std::string port_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::string url_;
  std::string shown_;  // "rfc2217://...: " prefix of messages
  std::shared_ptr<Rfc2217Shared> shared_;
  std::thread io_;
  // Stall watch of OutputCount (UI thread only).
  int lastOut_ = 0;
  std::int64_t lastOutMoveMs_ = 0;
};

}  // namespace mg
