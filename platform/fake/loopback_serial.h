#pragma once
// A SerialLink whose far end is in the test: the simulated UPS (or a test)
// reads what the program sent, with the virtual time each byte reached the
// line, and puts reply bytes and line states on the other side.
//
// Line events follow the real links' contract (platform/serial.h): a
// change raises the comm event through the pump, events of an earlier
// opening are dropped, and a reopen reports the lines that moved meanwhile.
//
// The transmit side is paced like a 19200-baud line (10 bits per byte), so
// OutputCount falls to 0 only when the last byte has left, in virtual time.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake/virtual_pump.h"
#include "platform/serial.h"

namespace mg {

struct SentByte {
  std::int64_t atUs;   // virtual time the byte had fully left, microseconds
  unsigned char byte;
};

class LoopbackSerial : public SerialLink {
 public:
  explicit LoopbackSerial(VirtualPump& pump);

  // SerialLink (program side).
  bool IsOpen() const override { return open_; }
  SerialError Open(std::string_view portName) override;
  void Close() override;
  const std::string& PortName() const override { return port_; }
  void DiscardInput() override;
  void DiscardOutput() override;
  int InputCount() override;
  int OutputCount() override;
  void Write(std::string_view bytes) override;
  std::string ReadAll() override;
  bool CtsHigh() override { return modemLines_ && cts_; }
  bool CdHigh() override { return modemLines_ && cd_; }
  // Kept while closed and applied at every open, as the real link does.
  void SetDtr(bool on) override { wantDtr_ = on; }
  void SetCommEventHandler(std::function<void(CommEvent)> handler) override;
  bool HasCommEventHandler() const { return static_cast<bool>(handler_); }
  LineWatch LineWatchMode() override {
    return open_ && !modemLines_ ? LineWatch::kNone : LineWatch::kEvents;
  }

  // Far end (device side).
  // Bytes that have left the program's transmit buffer by virtual time now.
  std::vector<SentByte> TakeSent();
  // Puts bytes into the program's receive buffer (ignored while closed).
  void DeviceSend(std::string_view bytes);
  // Line states; a change on an open port raises the comm event (posted).
  void SetCts(bool high);
  void SetCd(bool high);
  // The DTR line: raised only while the port is open and DTR is wanted.
  bool Dtr() const { return open_ && wantDtr_; }
  // false: the port behaves like a pseudo-terminal, which has no modem
  // lines: the levels read low and no change raises an event.
  void SetModemLines(bool present) { modemLines_ = present; }

  // Fault and test controls.
  void FailNextOpen(int number, std::string description);  // one-shot
  void SetValidPorts(int lowest, int highest);              // default 1..9
  void SetLineRate(int baud) { baud_ = baud; }              // 0: instant
  int OpenCount() const { return openCount_; }
  // Runs fn once, at the start of the next Open (the port is closed then):
  // a line that moves between a close and the next open.
  void BeforeNextOpen(std::function<void()> fn) { beforeOpen_ = std::move(fn); }

 private:
  std::int64_t NowUs() const { return pump_.NowMs() * 1000; }
  void RaiseEvent(CommEvent e);

  VirtualPump& pump_;
  bool open_ = false;
  std::string port_;
  int lowPort_ = 1, highPort_ = 9;
  int baud_ = 19200;
  bool cts_ = true, cd_ = true, wantDtr_ = true;
  bool modemLines_ = true;
  int failNumber_ = 0;
  std::string failText_;
  int openCount_ = 0;
  std::string rx_;
  std::deque<SentByte> tx_;  // with their leave times
  std::int64_t lineFreeUs_ = 0;
  std::function<void(CommEvent)> handler_;
  std::function<void()> beforeOpen_;
  // As on the real links: events of an earlier opening are dropped, and an
  // open raises the change of each line that differs from what the handler
  // last heard of (kHeard* bits; -1 before the first open).
  std::uint64_t generation_ = 0;
  int heard_ = -1;
  int Levels() const;
};

}  // namespace mg
