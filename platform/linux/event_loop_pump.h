#pragma once
// A Pump with an event loop of its own, on real time and without Qt: for
// processes that have no window (the command line, the monitoring service,
// the benchmarks). Timers behave as on the Qt pump: a tick never re-enters
// its own handler, and a handler that runs past its next tick gets no
// catch-up tick.
//
// Threading: Run, ProcessEvents, Sleep and the timer calls on the thread
// that runs the loop (the UI thread); Post and Quit from any thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/pump.h"

namespace mg {

class EventLoopPump : public Pump {
 public:
  void ProcessEvents() override;
  void Sleep(int ms) override;
  std::int64_t NowMs() const override;
  void Post(std::function<void()> fn) override;
  void PostIdle(std::function<void()> fn) override;
  int StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(int id) override;

  // Runs the loop until Quit; returns the code given to Quit. A Quit that
  // came before Run makes it return at once.
  int Run();
  void Quit(int code);

 private:
  struct Timer {
    int intervalMs;
    std::int64_t dueMs;
    std::function<void()> tick;
    bool running = false;
  };
  // Runs posted tasks and due timers once; idle tasks too at the top level.
  void Turn(bool topLevel);
  std::int64_t NextDueMs() const;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;  // guarded by mutex_
  bool quit_ = false;                         // guarded by mutex_
  int quitCode_ = 0;                          // guarded by mutex_
  std::deque<std::function<void()>> idle_;
  std::map<int, Timer> timers_;
  int nextTimerId_ = 1;
  int waitDepth_ = 0;
};

}  // namespace mg
