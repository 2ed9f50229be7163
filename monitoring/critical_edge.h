#pragma once
// The moment the critical line (CD) fell, from which the critical alarm
// counts. The evaluation of a low CD reconnects and reads the battery
// status before it arms the alarm, which takes the better part of a second
// on the line; counting from the edge instead of from the arming keeps that
// time out of the configured one.
//
// While CD stays low the moment is kept in the store as well
// ("ups_critical_since": the calendar time in milliseconds since 1970, as
// decimal text; empty once CD returned), so that a monitor restarted during
// the critical state - the service unit restarts it when it fails - goes on
// counting from the same edge instead of starting again. Every write is a
// batch of its own, whole or not at all.
//
// Threading: UI thread only, like the line evaluations.

#include <cstdint>

namespace mg {

struct MonitorContext;
struct MonitorState;
struct MonitoringControls;

inline constexpr char kCriticalSinceValue[] = "ups_critical_since";

// A CD change arrived and CD reads low: notes the moment (the first one
// since CD was last seen high), before anything talks to the UPS.
void NoteCdFell(MonitorContext& ctx);

// CD reads low and the alarm is on: loads the critical alarm's countdown
// (ctx.monitor) and arms timCriticalAlarm so that the alarm acts on tick
// C/1000 + 2 counted from the edge (C the countdown in ms that the settings
// record gives, ctx.settings.MonitorSettings), the ticks keeping the
// edge's phase. The edge is, in this order: the one already in force; on
// the first arming of this run, a plausible stored one (a restart); the
// noted moment of the CD change; now. A countdown whose acting tick has already
// passed acts at once (on the next turn of the event loop). The calendar
// moment it acts is kept in ctx.monitor.outage.shutdownAtWallMs.
void ArmCriticalAlarm(MonitorContext& ctx, MonitoringControls& w);

// CD reads high: the edge is forgotten, here and in the store.
void ForgetCriticalEdge(MonitorContext& ctx);

// The alarm acted: the next arming in this run counts from a new edge.
// The stored copy stays until the sequence is done with it (below), so that
// a monitor that dies during the sequence acts at once when restarted.
void CriticalAlarmActed(MonitorState& state);

// The shutdown sequence is done with the alarm (the system took the
// shutdown, or no shutdown is configured): the stored edge is cleared, so
// that it cannot cut short the alarm of a later critical state.
void ClearStoredCriticalEdge(MonitorContext& ctx);

}  // namespace mg
