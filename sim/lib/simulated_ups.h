#pragma once
// The simulated UPS in-process: a VirtualDevice of the virtual pump that
// sits at the far end of a LoopbackSerial. Each time the pump lets devices
// act it takes the bytes the program has put on the line (with the virtual
// time each arrived), feeds them to the device model, and hands over the
// reply bytes that have arrived by now at 19200-baud pace. Line changes
// (CTS, CD) go through the link, which raises the program's comm event.
//
// The configured line states are put on the link at construction; on an
// open port a state that differs from the link's raises a comm event.
//
// Lifetime: attaches itself to the pump on construction and detaches on
// destruction; the pump and the link must outlive it.

#include <cstdint>
#include <vector>

#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "sim/lib/ups_simulator.h"

namespace mg::sim {

class SimulatedUps : public VirtualDevice {
 public:
  SimulatedUps(VirtualPump& pump, LoopbackSerial& link, UpsConfig config = {});
  ~SimulatedUps() override;
  SimulatedUps(const SimulatedUps&) = delete;
  SimulatedUps& operator=(const SimulatedUps&) = delete;

  // VirtualDevice.
  void Act(std::int64_t nowMs) override;
  std::int64_t NextWakeMs() const override;

  UpsSimulator& Device() { return device_; }
  const CommandLog& Log() const { return device_.Log(); }
  CommandLog& Log() { return device_.Log(); }

  // Lines: the UPS pulls CTS low on a mains failure and CD low in its
  // critical state. A change on an open port raises the comm event.
  void SetCts(bool high) { link_.SetCts(high); }
  void SetCd(bool high) { link_.SetCd(high); }
  // A line change at a later virtual time (for monitoring scenarios).
  enum class Line { Cts, Cd };
  void ScheduleLine(std::int64_t atMs, Line line, bool high);

 private:
  struct LineChange {
    std::int64_t atMs;
    Line line;
    bool high;
  };
  VirtualPump& pump_;
  LoopbackSerial& link_;
  UpsSimulator device_;
  std::vector<LineChange> lineChanges_;
  std::int64_t lastNowMs_ = 0;
};

}  // namespace mg::sim
