#pragma once
// The system's service manager: the state of a service and the requests to
// start and stop it. The monitoring service that can hold the UPS port is
// one such service; the main window hands the port over through this.
//
// Threading: UI thread only. Every call is bounded in time: a manager that
// does not answer counts as absent.

#include <string>
#include <string_view>

namespace mg {

// The state texts a service can be in.
inline constexpr std::string_view kServiceStopped = "Stopped";
inline constexpr std::string_view kServiceStartPending = "Start Pending";
inline constexpr std::string_view kServiceStopPending = "Stop Pending";
inline constexpr std::string_view kServiceRunning = "Running";
inline constexpr std::string_view kServiceContinuePending = "Coninue Pending";
inline constexpr std::string_view kServicePausePending = "Pause Pending";
inline constexpr std::string_view kServicePaused = "Paused";

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // The state text of `service` on `machine` (one of the texts above); the
  // empty text when there is no such service, no manager, no right to ask,
  // or the manager did not answer in time.
  virtual std::string Status(std::string_view machine, std::string_view service) = 0;
  // Ask for a start or a stop and return without waiting for it. Empty
  // when the manager took the request; otherwise the manager's reason for
  // refusing it (no such service, no right, no manager), one line.
  virtual std::string Start(std::string_view machine, std::string_view service) = 0;
  virtual std::string Stop(std::string_view machine, std::string_view service) = 0;
};

// A machine without a service to hand over: every service is absent. The
// monitoring service itself runs with this one, so that it never stops
// itself when its own window model loads.
class NoServiceManager : public ServiceManager {
 public:
  std::string Status(std::string_view, std::string_view) override { return {}; }
  std::string Start(std::string_view, std::string_view) override { return "no service manager"; }
  std::string Stop(std::string_view, std::string_view) override { return "no service manager"; }
};

}  // namespace mg
