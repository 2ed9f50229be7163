#pragma once
// The event pump and clock. Every wait in the program either lets pending
// events run (ProcessEvents) or is a plain sleep (Sleep); both go through
// this interface so that tests can run the same code on virtual time.
//
// Threading: everything except Post() is called on the UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>

namespace mg {

class Pump {
 public:
  virtual ~Pump() = default;

  // Runs what is pending now: posted tasks, due timer ticks, and (in tests)
  // attached simulated devices. Returns without waiting.
  virtual void ProcessEvents() = 0;

  // Plain sleep: nothing else runs on the UI thread meanwhile.
  virtual void Sleep(int ms) = 0;

  // Monotonic milliseconds since an arbitrary origin.
  virtual std::int64_t NowMs() const = 0;

  // The calendar clock: milliseconds since 1970-01-01 UTC. Unlike NowMs it
  // means the same to another process and after a restart, and it jumps
  // when the system clock is set.
  virtual std::int64_t WallClockMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  // Queues fn to run on the UI thread at the next ProcessEvents (or event
  // loop turn). Safe to call from any thread.
  virtual void Post(std::function<void()> fn) = 0;

  // Queues fn to run on the UI thread once no handler is waiting: at the
  // event loop's top level, never inside a ProcessEvents or a modal dialog
  // of a handler that is still on the stack. For work that may destroy or
  // rebuild what a running handler uses (a reload of a window).
  virtual void PostIdle(std::function<void()> fn) = 0;

  // A repeating timer: tick runs on the UI thread every intervalMs while the
  // timer lives. A tick never starts while the previous tick of the same
  // timer is still running (a handler that pumps cannot re-enter itself).
  // Returns an id > 0; StopTimer on an unknown id is a no-op.
  virtual int StartTimer(int intervalMs, std::function<void()> tick) = 0;
  virtual void StopTimer(int id) = 0;
};

}  // namespace mg
