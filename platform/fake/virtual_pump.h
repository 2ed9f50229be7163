#pragma once
// A Pump on virtual time for tests. Sleep advances the clock and runs
// nothing; ProcessEvents lets attached devices act, runs posted tasks and
// fires due timers. RunFor plays the idle event loop forward, jumping from
// one due event to the next, so hours of timer ticks cost microseconds.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/pump.h"

namespace mg {

// Something outside the program that acts over time (the simulated UPS).
class VirtualDevice {
 public:
  virtual ~VirtualDevice() = default;
  // Called from ProcessEvents with the current virtual time.
  virtual void Act(std::int64_t nowMs) = 0;
  // The next time the device wants to act; INT64_MAX when idle.
  virtual std::int64_t NextWakeMs() const { return INT64_MAX; }
};

class VirtualPump : public Pump {
 public:
  void ProcessEvents() override;
  void Sleep(int ms) override;
  std::int64_t NowMs() const override { return now_; }
  // Moves with the virtual clock from a fixed calendar moment; SetWallClock
  // sets it (a clock change) without touching NowMs.
  std::int64_t WallClockMs() const override { return wallAtZero_ + now_; }
  void Post(std::function<void()> fn) override;
  // Idle tasks run in RunFor/RunUntil, between two turns of the loop; a
  // ProcessEvents called by the code under test (a wait) never runs them.
  void PostIdle(std::function<void()> fn) override;
  int StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(int id) override;

  // Test controls.
  void Attach(VirtualDevice* device);
  void Detach(VirtualDevice* device);
  void AdvanceClock(std::int64_t ms) { now_ += ms; }
  void SetWallClock(std::int64_t epochMs) { wallAtZero_ = epochMs - now_; }
  // Plays the event loop for ms of virtual time: moves to each due timer
  // or device wake-up in turn and processes events there.
  void RunFor(std::int64_t ms);
  // Runs until pred() holds or ms have passed; returns pred().
  bool RunUntil(const std::function<bool()>& pred, std::int64_t ms);
  // Counters for tests that check how a wait behaved.
  std::int64_t ProcessEventsCalls() const { return processCalls_; }
  std::int64_t SleepCalls() const { return sleepCalls_; }
  bool TimerActive(int id) const { return timers_.count(id) != 0; }
  // Timers started and not stopped: a test's check that nothing leaks.
  std::size_t ActiveTimerCount() const { return timers_.size(); }

 private:
  struct Timer {
    int intervalMs;
    std::int64_t dueMs;
    std::function<void()> tick;
    bool running = false;
  };
  std::int64_t NextEventMs() const;
  void RunIdleTasks();

  std::int64_t now_ = 0;
  std::int64_t wallAtZero_ = 1767225600000;  // 2026-01-01T00:00:00Z
  std::int64_t processCalls_ = 0;
  std::int64_t sleepCalls_ = 0;
  int nextTimerId_ = 1;
  std::map<int, Timer> timers_;
  std::vector<VirtualDevice*> devices_;
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> idle_;
  int loopDepth_ = 0;
};

}  // namespace mg
