#pragma once
// Wires line monitoring, the notification and alarm timers, the battery
// poll, the reset button and the LEDs onto the main window model, and
// installs the hooks the connection code calls (readBatteryStatus,
// readResetBatteryStatus, checkPowerFailLine, checkCriticalAlarmLine).
// Call once after ctx.main exists and before the main window loads.

namespace mg {

struct AppContext;

void AttachMonitoring(AppContext& ctx);

}  // namespace mg
