#include "platform/fake/virtual_pump.h"

#include <algorithm>

namespace mg {

void VirtualPump::ProcessEvents() {
  ++processCalls_;
  // Devices first: a reply that has arrived by now is visible to the
  // program before its own handlers run.
  for (VirtualDevice* d : std::vector<VirtualDevice*>(devices_)) d->Act(now_);

  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    tasks.swap(posted_);
  }
  for (auto& t : tasks) t();

  std::vector<int> due;
  for (auto& [id, t] : timers_) {
    if (!t.running && t.dueMs <= now_) due.push_back(id);
  }
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.running || it->second.dueMs > now_) continue;
    it->second.dueMs = now_ + it->second.intervalMs;
    it->second.running = true;
    auto tick = it->second.tick;  // the handler may stop (erase) its own timer
    tick();
    it = timers_.find(id);
    if (it != timers_.end()) {
      it->second.running = false;
      // A handler that ran past its next tick does not get a catch-up tick:
      // the timer starts its interval anew from the end of the handler. The
      // Qt pump does the same, so a countdown counts the same ticks in both.
      if (it->second.dueMs <= now_) it->second.dueMs = now_ + it->second.intervalMs;
    }
  }
}

void VirtualPump::Sleep(int ms) {
  ++sleepCalls_;
  if (ms > 0) now_ += ms;
}

void VirtualPump::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postedMutex_);
  posted_.push_back(std::move(fn));
}

void VirtualPump::PostIdle(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postedMutex_);
  idle_.push_back(std::move(fn));
}

void VirtualPump::RunIdleTasks() {
  if (loopDepth_ != 1) return;  // a RunFor inside a handler is no top level
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(postedMutex_);
      tasks.swap(idle_);
    }
    if (tasks.empty()) return;
    for (auto& t : tasks) t();
  }
}

int VirtualPump::StartTimer(int intervalMs, std::function<void()> tick) {
  int id = nextTimerId_++;
  intervalMs = std::max(intervalMs, 1);
  timers_[id] = Timer{intervalMs, now_ + intervalMs, std::move(tick)};
  return id;
}

void VirtualPump::StopTimer(int id) { timers_.erase(id); }

void VirtualPump::Attach(VirtualDevice* device) {
  if (std::find(devices_.begin(), devices_.end(), device) == devices_.end())
    devices_.push_back(device);
}

void VirtualPump::Detach(VirtualDevice* device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

std::int64_t VirtualPump::NextEventMs() const {
  std::int64_t next = INT64_MAX;
  for (const auto& [id, t] : timers_) {
    if (!t.running) next = std::min(next, t.dueMs);
  }
  for (const VirtualDevice* d : devices_) next = std::min(next, d->NextWakeMs());
  return next;
}

void VirtualPump::RunFor(std::int64_t ms) {
  const std::int64_t end = now_ + ms;
  ++loopDepth_;
  ProcessEvents();
  RunIdleTasks();
  while (now_ < end) {
    std::int64_t next = std::min(NextEventMs(), end);
    now_ = std::max(now_ + (next <= now_ ? 1 : 0), next);
    ProcessEvents();
    RunIdleTasks();
  }
  --loopDepth_;
}

bool VirtualPump::RunUntil(const std::function<bool()>& pred, std::int64_t ms) {
  const std::int64_t end = now_ + ms;
  ++loopDepth_;
  ProcessEvents();
  RunIdleTasks();
  while (!pred() && now_ < end) {
    std::int64_t next = std::min(NextEventMs(), end);
    now_ = std::max(now_ + (next <= now_ ? 1 : 0), next);
    ProcessEvents();
    RunIdleTasks();
  }
  --loopDepth_;
  return pred();
}

}  // namespace mg
