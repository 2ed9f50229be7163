#pragma once
// Line monitoring: the UPS pulls CTS low when the mains fail and CD low in
// its critical state. The comm event of the port runs the matching
// evaluation, which arms or stops the one-second timers of the
// notifications and the critical alarm (notification_timers.h); the two
// LEDs of the main window show the raw line levels.
//
// The evaluations and the timers work from the settings as last loaded or
// applied (ctx.settings: the monitoring record, tray monitoring on or off,
// the expert options), never from the window's controls: an edit takes
// effect with Apply. What they keep between events is in ctx.monitor.
//
// A port without modem lines (a pseudo-terminal; LineWatch::kNone) tells
// nothing about the mains: its lines never count as a failure or an alarm,
// and the LEDs show grey rather than the red of a failed line.
//
// Threading: UI thread only. ConnectUps and the message windows let events
// run, so an evaluation can be entered again from inside itself; each only
// sets timers, countdowns and flags, which stays consistent.

#include <cstdint>
#include <string>

#include "platform/serial.h"

namespace mg {

struct MonitorContext;

// LED colours (0xRRGGBB): a line's level, or no line to show.
inline constexpr std::uint32_t kLedNoLine = 0x808080;

// Ignored while the service hand-over flag is set, while the UPS is in its
// boot loader, or while a firmware upgrade runs; line errors are ignored;
// CD changes run CheckCriticalAlarmLine, CTS changes CheckPowerFailLine.
void MSComm1_OnComm(MonitorContext& ctx, CommEvent event);

// CTS. Missing-UPS rule first (IgnoreMissingUPS and no connection yet and
// CTS low: a UPS that does not answer makes the line untrusted: message
// 707 + 709 while monitoring with notifications, "ups_no_observe" stamped,
// nothing armed). Then, with notifications and monitoring on, CTS low
// (re)loads the first-notification countdown and enables its timer; CTS
// high stops both notification timers and reports 706 when a notice had
// been given and the UPS answers. Otherwise both timers stop. Past the
// missing-UPS rule the line's level is recorded for the status shown
// (ctx.monitor.outage: since when the mains failed).
void CheckPowerFailLine(MonitorContext& ctx);

// CD. Each step runs even when an earlier one failed. Missing-UPS rule
// (IgnoreMissingUPS, no connection yet, CD low, UPS silent: nothing
// happens). With the alarm and monitoring on: reconnect; when that works,
// block or unblock both windows' input (unless gVar.DisableBlockedInputs)
// and read the reset request and battery status. CD low: the critical
// notices (with notifications on), then the countdown loaded
// (CriticalAlarmTime minutes, 0 -> 1000 ms) and its timer enabled, both
// counted from the moment CD fell (critical_edge.h), so that a check that
// re-runs while CD stays low goes on counting; the critical notices (kind
// critical) name the moment of the shutdown in their desktop notice. CD
// high: the timer stops and the edge is forgotten; when the countdown was
// running, notice 3681 (with notifications on) says the alarm is called
// off. The alarm off: the timer stops. The level is recorded for the
// status shown (ctx.monitor.outage).
void CheckCriticalAlarmLine(MonitorContext& ctx);

// Shows the outage as the monitoring record has it (outage_status.h): the
// Monitoring tab's mains and UPS lines, and, while tray monitoring is on,
// the tray's outage picture and tooltip (none: the connection's picture).
// The evaluations call it when they have judged a line, the critical
// alarm's tick each second while it counts, the shutdown sequence as it
// starts and ends.
void ShowOutage(MonitorContext& ctx);

// LED timer tick and the main window's paint (which starts the LED timer).
void timShowLedStatus_Timer(MonitorContext& ctx);
void PaintStartsLeds(MonitorContext& ctx);

// A line level as the evaluations take it: an open port without modem
// lines reads high (nothing to report).
bool CtsLow(MonitorContext& ctx);
bool CdLow(MonitorContext& ctx);

// The local date and time as the event records keep it.
std::string EventTimeText();

}  // namespace mg
