#pragma once
// The UPS's battery status ("#BCR?", firmware 02.00 on) and its request for
// a battery status reset ("#RHDM", firmware 02.07 on): queried on the first
// connection after the main window loads, by a slow poll while monitoring,
// and by the critical alarm line check. The last values are kept in the
// store for the monitoring logic:
//
//   "#BCR?" reply (42 bytes)     STAT = 00  CMIN = 010  CMAX = 095
//     STAT  2 chars  0: nothing to report; 1, 2, other: one of three
//                    battery messages
//     CMIN, CMAX  3 chars each
//   "#RHDM" reply (80 bytes)     ... RBS = 00000
//     RBS   5 chars  0: no request; 2: change age reached; other: reset asked
//
// Store values (REG_SZ, decimal): "upsBatterySTAT", "upsBatteryCMIN",
// "upsBatteryCMAX", "upsResetBatteryStatus".
//
// Threading: UI thread only; the queries let events run while they wait.

#include <cstdint>

namespace mg {

struct MonitorContext;

// Query results.
inline constexpr std::int32_t kQueryGateClosed = 0;  // firmware too old: nothing done
inline constexpr std::int32_t kQueryUnanswered = 1;  // no reply, or another exchange ran
inline constexpr std::int32_t kQueryEvaluated = 2;   // reply read and stored

// Ticks of the one-minute poll timer between two polls.
inline constexpr std::int32_t kBatteryPollThreshold = 640;

// "#BCR?". 0 below firmware 02.00 (no status text, nothing written). 1 when
// the query was refused or unanswered (status 1106 then 1107, nothing
// written, nothing shown). 2 after writing STAT, CMIN, CMAX (in that order);
// with showMessages a non-zero STAT shows 708/710/711 + " " + 709.
std::int32_t ReadBatteryStatus(MonitorContext& ctx, bool showMessages);

// "#RHDM". 0 below firmware 02.07; 1 refused or unanswered (the reset
// button keeps its state); 2 after writing RBS. A non-zero RBS shows the
// reset button (and with showMessages: RBS 2 -> 712 + " " + 709, other ->
// 713); RBS 0 hides it.
std::int32_t ReadResetBatteryStatus(MonitorContext& ctx, bool showMessages);

// "#RBS=OFF" (firmware 02.07 on); when answered, a plain 1000 ms sleep and
// the request read again (messages on). Unanswered: no re-read.
void ResetBatteryStatus(MonitorContext& ctx);

// The reset button: disabled while the reset runs.
void cmdResetBatteryStatus_Click(MonitorContext& ctx);

// One tick of the one-minute poll timer: counts while monitoring and polls
// both values every 640th tick while both lines are high; an unanswered
// query makes the next tick poll again.
void timGetBatteryChargeRequest_Timer(MonitorContext& ctx);

}  // namespace mg
