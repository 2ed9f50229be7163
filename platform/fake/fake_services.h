#pragma once
// ServiceManager for tests: one service whose state moves on the pump's
// (virtual) clock. A stop request makes a running service "Stop Pending"
// for stopDelayMs and then "Stopped"; a start request makes it
// "Start Pending" for startDelayMs and then "Running". A refused request
// leaves the state alone and answers with `refusal`.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pump.h"
#include "platform/services.h"

namespace mg {

class FakeServiceManager : public ServiceManager {
 public:
  explicit FakeServiceManager(Pump& pump) : pump_(pump) {}

  std::string Status(std::string_view machine, std::string_view service) override;
  std::string Start(std::string_view machine, std::string_view service) override;
  std::string Stop(std::string_view machine, std::string_view service) override;

  // The service this fake knows (any other name is absent).
  std::string service = "mainsguard-monitor.service";
  // The state as a test sets it ("" = not installed).
  void SetState(std::string state);
  int stopDelayMs = 1200;
  int startDelayMs = 800;
  // Non-empty: start and stop requests are refused with this reason.
  std::string refusal;
  // A stop request is accepted but the service never stops.
  bool stopHangs = false;
  bool startHangs = false;

  // What was asked, in order: "status <machine> <service>", "start ...", "stop ...".
  std::vector<std::string> calls;

 private:
  void Settle();
  Pump& pump_;
  std::string state_;
  std::string target_;           // the state a pending request ends in
  std::int64_t settlesAtMs_ = -1;
};

}  // namespace mg
