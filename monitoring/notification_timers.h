#pragma once
// The three one-second timers armed by line monitoring:
//
//   timFirstNotification       countdown <= 1000: notice 703, count it,
//                              hand over to the repeated notice; else -1000.
//                              A first-failure time of T s shows on tick T
//                              (tick 1 for T = 0 or 1).
//   timSubsequentNotification  countdown <= 1000: notice 704, reload from
//                              SubsequentFailureTime; else -1000.
//   timCriticalAlarm           countdown >= 0: -1000; else stop itself and
//                              the repeated notice and run the shutdown
//                              sequence. The test is against 0, so a
//                              countdown of C ms acts on tick C/1000 + 2,
//                              the ticks counted from the CD edge (the
//                              first one may come early to keep its phase);
//                              with CD back high it waits for the CD
//                              evaluation to stop it instead of acting.
//                              Each tick shows the time left (ShowOutage).
//
// Threading: UI thread only.

namespace mg {

struct MonitorContext;

void timFirstNotification_Timer(MonitorContext& ctx);
void timSubsequentNotification_Timer(MonitorContext& ctx);
void timCriticalAlarm_Timer(MonitorContext& ctx);

}  // namespace mg
