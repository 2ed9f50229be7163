#pragma once
// Fakes of the monitoring services: a shutdown backend that records (and
// can refuse), processes that run for a scripted virtual time, and a
// notification service that records.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/pump.h"
#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/shutdown.h"

namespace mg {

class FakeShutdown : public ShutdownBackend {
 public:
  struct Call {
    int mode;
    std::string commandOverride;
  };
  ShutdownOutcome Request(int mode, const std::string& commandOverride) override {
    calls.push_back({mode, commandOverride});
    ShutdownOutcome out;
    out.command = "fake-poweroff";
    out.ok = refuseWith.empty();
    out.error = refuseWith;
    return out;
  }
  std::vector<Call> calls;
  std::string refuseWith;  // non-empty: every request fails with this reason
};

// Each started program runs for runMs[path] of virtual time (absent: ends
// at once); ignoresTerm[path] keeps it running through Terminate's SIGTERM
// (it then dies by the SIGKILL one second later). Waits advance the clock.
class FakeProcesses : public Processes {
 public:
  // Waits advance the pump's clock by Sleep (virtual time in tests).
  explicit FakeProcesses(Pump* pump = nullptr) : pump_(pump) {}
  void SetPump(Pump* pump) { pump_ = pump; }

  std::int64_t Start(const std::string& path, std::string* error) override {
    started.push_back(path);
    if (refuse.count(path)) {
      if (error) *error = "refused";
      return 0;
    }
    const std::int64_t id = ++next_;
    const auto it = runMs.find(path);
    endAt_[id] = pump_->NowMs() + (it == runMs.end() ? 0 : it->second);
    path_[id] = path;
    return id;
  }
  bool WaitEnded(std::int64_t h, int ms) override {
    const std::int64_t end = endAt_.at(h);
    if (end <= pump_->NowMs()) return true;
    const std::int64_t step = std::min<std::int64_t>(ms, end - pump_->NowMs());
    pump_->Sleep(static_cast<int>(step));
    return end <= pump_->NowMs();
  }
  void Terminate(std::int64_t h) override {
    terminated.push_back(path_.at(h));
    const std::int64_t now = pump_->NowMs();
    if (endAt_[h] <= now) return;
    if (ignoresTerm.count(path_[h])) pump_->Sleep(1000);
    endAt_[h] = pump_->NowMs();
  }
  void Release(std::int64_t h) override { released.push_back(h); }

  std::map<std::string, std::int64_t> runMs;
  std::map<std::string, bool> ignoresTerm;
  std::map<std::string, bool> refuse;
  std::vector<std::string> started, terminated;
  std::vector<std::int64_t> released;

 private:
  Pump* pump_;
  std::int64_t next_ = 0;
  std::map<std::int64_t, std::int64_t> endAt_;
  std::map<std::int64_t, std::string> path_;
};

class FakeNotifications : public Notifications {
 public:
  void Post(NoticeKind kind, std::string_view title, std::string_view body) override {
    posted.emplace_back(std::string(title) + ": " + std::string(body));
    kinds.push_back(kind);
  }
  std::vector<std::string> posted;  // "title: body", in order
  std::vector<NoticeKind> kinds;    // the kind of each
};

}  // namespace mg
