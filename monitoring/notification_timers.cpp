#include "monitoring/notification_timers.h"

#include "monitoring/critical_edge.h"
#include "monitoring/line_monitor.h"
#include "monitoring/message_windows.h"
#include "monitoring/shutdown_sequence.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"
#include "support/language.h"

namespace mg {

namespace {
constexpr int kMsgFirstNotice = 703;
constexpr int kMsgRepeatedNotice = 704;
constexpr std::int32_t kTickMs = 1000;
}  // namespace

void timFirstNotification_Timer(MonitorContext& ctx) {
  MonitoringControls* w = RequireService(ctx.monitoringControls, "main");
  if (w == nullptr) return;
  MonitorState& state = ctx.monitor;
  if (state.firstNotificationCountdown <= kTickMs) {
    // The timers change first: the message window returns at once, but a
    // view or notice that lets events run must not see this tick again.
    w->timFirstNotification.SetTimerEnabled(false);
    ++state.notificationCount;
    state.subsequentNotificationCountdown =
        ctx.settings.MonitorSettings.SubsequentFailureTime * kTickMs;
    w->timSubsequentNotification.SetTimerEnabled(true);
    MultibleMessageForm(ctx, LanguageString(kMsgFirstNotice), NoticeKind::kMains);
  } else {
    state.firstNotificationCountdown -= kTickMs;
  }
}

void timSubsequentNotification_Timer(MonitorContext& ctx) {
  if (RequireService(ctx.monitoringControls, "main") == nullptr) return;
  std::int32_t& countdown = ctx.monitor.subsequentNotificationCountdown;
  if (countdown <= kTickMs) {
    countdown = ctx.settings.MonitorSettings.SubsequentFailureTime * kTickMs;
    MultibleMessageForm(ctx, LanguageString(kMsgRepeatedNotice), NoticeKind::kMains);
  } else {
    countdown -= kTickMs;
  }
}

void timCriticalAlarm_Timer(MonitorContext& ctx) {
  MonitoringControls* w = RequireService(ctx.monitoringControls, "main");
  if (w == nullptr) return;
  // The first tick may have come early to keep the phase of the CD edge
  // (critical_edge.h); from here on, whole seconds.
  if (w->timCriticalAlarm.Interval() != kTickMs) w->timCriticalAlarm.SetInterval(kTickMs);
  if (ctx.monitor.criticalAlarmCountdown >= 0) {
    ctx.monitor.criticalAlarmCountdown -= kTickMs;
    // The tray's tooltip counts down with this tick.
    ShowOutage(ctx);
    return;
  }
  // CD is back: its evaluation, which talks to the UPS before it stops
  // this timer, is running or on its way. The alarm counts from the moment
  // CD fell, so the moment it returned is what decides, not when that
  // evaluation gets to the timer.
  if (!CdLow(ctx)) return;
  // Disabled before the sequence starts, which lets events run: the alarm
  // can fire only once.
  w->timCriticalAlarm.SetTimerEnabled(false);
  w->timSubsequentNotification.SetTimerEnabled(false);
  CriticalAlarmActed(ctx.monitor);
  ctx.monitor.outage.shutdownAtWallMs = 0;
  RunShutdownSequence(ctx);
  ShowOutage(ctx);
}

}  // namespace mg
