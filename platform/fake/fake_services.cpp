/*
 * Simulates one service on the pump's clock. Start and Stop enter a pending state with a target
 * and due time; no timer runs, so the change lands when a later status, start or stop call settles
 * it.
 */
#include "platform/fake/fake_services.h"

namespace mg {

void FakeServiceManager::SetState(std::string state) {
  state_ = std::move(state);
  // Drops any pending change, which would otherwise overwrite this state later.
  settlesAtMs_ = -1;
}

void FakeServiceManager::Settle() {
  // -1 means nothing is due, so a hung start or stop stays pending.
  if (settlesAtMs_ >= 0 && pump_.NowMs() >= settlesAtMs_) {
    state_ = target_;
    settlesAtMs_ = -1;
  }
}

std::string FakeServiceManager::Status(std::string_view machine, std::string_view name) {
  calls.push_back("status " + std::string(machine) + " " + std::string(name));
  if (name != service) return {};
  Settle();
  return state_;
}

std::string FakeServiceManager::Start(std::string_view machine, std::string_view name) {
  calls.push_back("start " + std::string(machine) + " " + std::string(name));
  if (name != service || state_.empty()) return "Unit " + std::string(name) + " not found.";
  if (!refusal.empty()) return refusal;
  Settle();
  if (state_ == kServiceRunning) return {};
  state_ = std::string(kServiceStartPending);
  target_ = std::string(kServiceRunning);
  // With startDelayMs 500 at clock 2000, calls from 2500 on find it running.
  settlesAtMs_ = startHangs ? -1 : pump_.NowMs() + startDelayMs;
  return {};
}

std::string FakeServiceManager::Stop(std::string_view machine, std::string_view name) {
  calls.push_back("stop " + std::string(machine) + " " + std::string(name));
  if (name != service || state_.empty()) return "Unit " + std::string(name) + " not loaded.";
  if (!refusal.empty()) return refusal;
  Settle();
  if (state_ == kServiceStopped) return {};
  state_ = std::string(kServiceStopPending);
  target_ = std::string(kServiceStopped);
  // Another Stop while still pending restarts the delay from now.
  settlesAtMs_ = stopHangs ? -1 : pump_.NowMs() + stopDelayMs;
  return {};
}

}  // namespace mg
