#pragma once
// Wires line monitoring, the notification and alarm timers, the battery
// poll, the reset button and the LEDs onto the main window's parts in ctx
// (its monitoring controls, status bar and form). The Session calls it for
// every (re)built main window, before its load, and points the hooks the
// connection code calls (readBatteryStatus, readResetBatteryStatus,
// checkPowerFailLine, checkCriticalAlarmLine) at this folder's functions;
// the timers' countdowns in ctx.monitor start from zero with each.

namespace mg {

struct MonitorContext;

void AttachMonitoring(MonitorContext& ctx);

// Tells ctx.stateEvents (when set) the state as it is now: the connection
// the status bar shows, the lines, the critical alarm's countdown
// (monitoring/state_events.h). AttachMonitoring calls it on each change.
void LookAtMonitoring(MonitorContext& ctx);

}  // namespace mg
