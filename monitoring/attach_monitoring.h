#pragma once
// Wires line monitoring, the notification and alarm timers, the battery
// poll, the reset button and the LEDs onto the main window model, and
// installs the hooks the connection code calls (readBatteryStatus,
// readResetBatteryStatus, checkPowerFailLine, checkCriticalAlarmLine).
// The Session calls it for every (re)built main window, before its load;
// the timers' countdowns in ctx.monitor start from zero with each.

namespace mg {

struct AppContext;

void AttachMonitoring(AppContext& ctx);

// Tells ctx.stateEvents (when set) the state as it is now: the connection
// the status bar shows, the lines, the critical alarm's countdown
// (monitoring/state_events.h). AttachMonitoring calls it on each change.
void LookAtMonitoring(AppContext& ctx);

}  // namespace mg
