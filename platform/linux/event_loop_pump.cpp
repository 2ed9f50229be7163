/*
 * Runs posted tasks, timers and idle work on one thread, sleeping in between. Run repeats Turn and
 * then waits until a task is posted, Quit is called or the next timer falls due; ProcessEvents
 * makes one nested Turn, which leaves idle work alone. The mutex covers only the posted tasks and
 * the quit state, so the timers and the idle queue belong to the loop's thread.
 */
#include "platform/linux/event_loop_pump.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace mg {

std::int64_t EventLoopPump::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void EventLoopPump::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void EventLoopPump::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  wake_.notify_one();
}

void EventLoopPump::PostIdle(std::function<void()> fn) { idle_.push_back(std::move(fn)); }

int EventLoopPump::StartTimer(int intervalMs, std::function<void()> tick) {
  const int id = nextTimerId_++;
  intervalMs = std::max(intervalMs, 1);
  timers_[id] = Timer{intervalMs, NowMs() + intervalMs, std::move(tick)};
  return id;
}

void EventLoopPump::StopTimer(int id) { timers_.erase(id); }

void EventLoopPump::ProcessEvents() {
  ++waitDepth_;
  Turn(false);
  --waitDepth_;
}

void EventLoopPump::Turn(bool topLevel) {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock but run without it, so a task may call Post; what it posts waits
    // for a later Turn.
    tasks.swap(posted_);
  }
  for (auto& t : tasks) t();

  std::vector<int> due;
  const std::int64_t now = NowMs();
  for (const auto& [id, t] : timers_) {
    if (!t.running && t.dueMs <= now) due.push_back(id);
  }
  // Looked up again by id, since an earlier handler may have stopped this timer or be running it
  // in a nested Turn.
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.running) continue;
    // Counted from the planned time, so lateness does not add up: due at 1000 with interval 100
    // and run at 1030, the next is 1100. If the handler ends at 1250, it becomes 1350.
    it->second.dueMs += it->second.intervalMs;
    it->second.running = true;
    auto tick = it->second.tick;  // the handler may stop its own timer
    tick();
    it = timers_.find(id);
    if (it == timers_.end()) continue;
    it->second.running = false;
    // No catch-up tick after a handler that ran past its next one.
    if (const std::int64_t after = NowMs(); it->second.dueMs <= after) {
      it->second.dueMs = after + it->second.intervalMs;
    }
  }

  if (topLevel && waitDepth_ == 0) {
    while (!idle_.empty()) {
      auto fn = std::move(idle_.front());
      idle_.pop_front();
      fn();
    }
  }
}

std::int64_t EventLoopPump::NextDueMs() const {
  std::int64_t next = INT64_MAX;
  for (const auto& [id, t] : timers_) {
    if (!t.running) next = std::min(next, t.dueMs);
  }
  return next;
}

int EventLoopPump::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return quitCode_;
    }
    Turn(true);
    // Held from these checks into the wait, so no Post or Quit can slip in between unnoticed.
    std::unique_lock<std::mutex> lock(mutex_);
    if (quit_) return quitCode_;
    if (!posted_.empty() || !idle_.empty()) continue;
    const std::int64_t next = NextDueMs();
    if (next == INT64_MAX) {
      wake_.wait(lock, [this] { return quit_ || !posted_.empty(); });
    } else {
      const std::int64_t wait = std::max<std::int64_t>(0, next - NowMs());
      wake_.wait_for(lock, std::chrono::milliseconds(wait),
                     [this] { return quit_ || !posted_.empty(); });
    }
  }
}

void EventLoopPump::Quit(int code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first code wins; quit_ is not reset, so a later Run also returns at once.
    if (!quit_) quitCode_ = code;
    quit_ = true;
  }
  wake_.notify_one();
}

}  // namespace mg
