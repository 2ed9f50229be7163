#pragma once
// The hand-over of the serial port between the monitoring service and the
// main window, and the three wrappers around the service manager it uses.
//
// The service is known to the window by the name "UPS"; the service
// manager knows it by its unit name, which is a setting: the value
// "ServiceUnit" under the configuration key, "mainsguard-monitor.service"
// when absent.
//
// ServiceHandover, by mode and by the state the service was found in:
//   mode 0 (the window loads), platform type other than 1: nothing
//   mode 0, "Running", "Start Pending", "Paused":
//       flag set, panel 2 = 1109, stop request, then up to 20 polls of
//       500 ms until "Stopped", panel 2 = 1110. A refused stop request:
//       panel 2 = 2500 and the manager's reason, no polls, flag stays set
//       (the program then ends with OK or Cancel, as for a stopped one).
//   mode 0, "Stop Pending": flag set, panel 2 = 1109, the same bounded poll,
//       panel 2 = 1110.
//   mode 0, any other state or none (not installed, no manager): nothing,
//       flag clear.
//   mode 1 (the window closes), flag set: port closed, panel 2 = 1111,
//       start request, polls (a short pause each) until "Running" for at
//       most kServiceStartWaitMs, panel 2 = 1112, flag clear. A refused
//       start: panel 2 = 2501 and the reason, flag clear.
//   mode 1 with the flag clear, any other mode: nothing.
// The mouse pointer shows the hourglass while it works. Every wait lets
// events run; the stop half's waits end early when the program is ending,
// the start half's do not (giving the port back is part of ending).
//
// Threading: UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mg {

struct MonitorContext;

// The window's name for the monitoring service.
inline constexpr std::string_view kUpsServiceName = "UPS";
// The unit the name stands for unless the setting names another.
inline constexpr std::string_view kDefaultServiceUnit = "mainsguard-monitor.service";
inline constexpr std::string_view kServiceUnitValue = "ServiceUnit";

// The stop half's poll: at most this many polls, this far apart.
inline constexpr int kServiceStopPolls = 20;
inline constexpr int kServiceStopPollMs = 500;
// The start half waits this long at most for "Running", querying every
// kServiceStartPollMs.
inline constexpr int kServiceStartWaitMs = 10000;
inline constexpr int kServiceStartPollMs = 50;

// System helpers, over ctx.system.
std::string GetLocalComputerName(MonitorContext& ctx);  // at most 15 characters, "" on failure
std::optional<int> GetPlatformType(MonitorContext& ctx);  // 1: NT family (Linux); 0: 9x; none

// The service manager's name for `service` (the unit name setting for "UPS").
std::string ServiceUnitName(MonitorContext& ctx, std::string_view service);

// The wrappers: the state text (empty for a missing service, no manager or
// a failed query); the start and stop requests return at once with the
// manager's refusal, empty when it took the request.
std::string ServiceStatus(MonitorContext& ctx, std::string_view machine, std::string_view service);
std::string ServiceStart(MonitorContext& ctx, std::string_view machine, std::string_view service);
std::string ServiceStop(MonitorContext& ctx, std::string_view machine, std::string_view service);

void ServiceHandover(MonitorContext& ctx, std::int32_t mode);

}  // namespace mg
