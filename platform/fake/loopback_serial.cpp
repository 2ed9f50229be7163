/*
 * Simulates a serial line on the pump's virtual clock. Write stamps each byte with the time it
 * will have left, and the output count, the discard and TakeSent all compare those stamps with
 * now. Received bytes skip the pacing and can be read at once. Line changes travel as posted
 * tasks, so the handler runs from the pump and not inside the call that moved the line.
 */
#include "platform/fake/loopback_serial.h"

#include <algorithm>
#include <utility>

namespace mg {

LoopbackSerial::LoopbackSerial(VirtualPump& pump) : pump_(pump) {}

namespace {
constexpr int kHeardCts = 1;
constexpr int kHeardCd = 2;
}  // namespace

int LoopbackSerial::Levels() const {
  return (modemLines_ && cts_ ? kHeardCts : 0) | (modemLines_ && cd_ ? kHeardCd : 0);
}

SerialError LoopbackSerial::Open(std::string_view portName) {
  // The hook is taken out before it runs, so it fires once even if it calls Open itself.
  if (beforeOpen_) std::exchange(beforeOpen_, nullptr)();
  port_ = std::string(portName);
  if (open_) return {kSerialErrPortInUse, "The port is already open"};
  if (failNumber_ != 0) {
    SerialError e{failNumber_, failText_};
    // Cleared on use. A fault set while the port is open stays pending, because the in-use check
    // returns first.
    failNumber_ = 0;
    return e;
  }
  const int portNumber = ComPortNumber(portName);
  if (portNumber < lowPort_ || portNumber > highPort_)
    return {kSerialErrBadPort, "Invalid port number"};
  open_ = true;
  ++openCount_;
  rx_.clear();
  tx_.clear();
  if (!modemLines_) return {};
  // The first successful open only records the levels. Later ones post an event per line that
  // differs: heard 3 against levels 2 gives 1, so only CtsChange.
  if (heard_ < 0) {
    heard_ = Levels();
  } else {
    const int moved = heard_ ^ Levels();
    if (moved & kHeardCts) RaiseEvent(CommEvent::CtsChange);
    if (moved & kHeardCd) RaiseEvent(CommEvent::CdChange);
  }
  return {};
}

void LoopbackSerial::Close() {
  // Makes events still queued from this opening stale; their tasks compare the number and return.
  if (open_) ++generation_;
  open_ = false;
  tx_.clear();
}

void LoopbackSerial::DiscardInput() { rx_.clear(); }

void LoopbackSerial::DiscardOutput() {
  // Bytes already on the line are gone; only the queued rest is dropped.
  const std::int64_t now = NowUs();
  tx_.erase(std::remove_if(tx_.begin(), tx_.end(),
                           [&](const SentByte& b) { return b.atUs > now; }),
            tx_.end());
  // Frees the line now, so the next Write does not wait behind dropped bytes.
  lineFreeUs_ = std::min(lineFreeUs_, now);
}

int LoopbackSerial::InputCount() { return open_ ? static_cast<int>(rx_.size()) : 0; }

int LoopbackSerial::OutputCount() {
  if (!open_) return 0;
  const std::int64_t now = NowUs();
  return static_cast<int>(
      std::count_if(tx_.begin(), tx_.end(), [&](const SentByte& b) { return b.atUs > now; }));
}

void LoopbackSerial::Write(std::string_view bytes) {
  if (!open_) return;
  // Ten bits per byte, rounded up: 19200 baud gives 521 microseconds.
  const std::int64_t perByteUs = baud_ > 0 ? (10LL * 1000000 + baud_ - 1) / baud_ : 0;
  // New bytes queue behind those still leaving, or start now on an idle line.
  std::int64_t t = std::max(lineFreeUs_, NowUs());
  for (char c : bytes) {
    t += perByteUs;
    tx_.push_back({t, static_cast<unsigned char>(c)});
  }
  lineFreeUs_ = t;
}

std::string LoopbackSerial::ReadAll() {
  if (!open_) return {};
  std::string out;
  out.swap(rx_);
  return out;
}

void LoopbackSerial::SetCommEventHandler(std::function<void(CommEvent)> handler) {
  handler_ = std::move(handler);
}

std::vector<SentByte> LoopbackSerial::TakeSent() {
  std::vector<SentByte> out;
  const std::int64_t now = NowUs();
  // Stamps never decrease along the queue, so the first future one ends the search.
  while (!tx_.empty() && tx_.front().atUs <= now) {
    out.push_back(tx_.front());
    tx_.pop_front();
  }
  return out;
}

void LoopbackSerial::DeviceSend(std::string_view bytes) {
  if (open_) rx_.append(bytes);
}

void LoopbackSerial::RaiseEvent(CommEvent e) {
  if (!open_ || !modemLines_) return;
  pump_.Post([this, e, generation = generation_] {
    if (!open_ || generation != generation_) return;
    const int bit = e == CommEvent::CtsChange ? kHeardCts : kHeardCd;
    if (heard_ < 0) heard_ = Levels();
    // Updates only this event's bit, with the level at delivery rather than at posting; the other
    // line's change stays unheard until its own event.
    heard_ = (heard_ & ~bit) | (Levels() & bit);
    if (handler_) handler_(e);
  });
}

void LoopbackSerial::SetCts(bool high) {
  if (cts_ == high) return;
  cts_ = high;
  RaiseEvent(CommEvent::CtsChange);
}

void LoopbackSerial::SetCd(bool high) {
  if (cd_ == high) return;
  cd_ = high;
  RaiseEvent(CommEvent::CdChange);
}

void LoopbackSerial::FailNextOpen(int number, std::string description) {
  failNumber_ = number;
  failText_ = std::move(description);
}

void LoopbackSerial::SetValidPorts(int lowest, int highest) {
  lowPort_ = lowest;
  highPort_ = highest;
}

}  // namespace mg
