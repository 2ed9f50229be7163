#include "monitoring/attach_monitoring.h"

#include "monitoring/battery_status.h"
#include "monitoring/line_monitor.h"
#include "monitoring/notification_timers.h"
#include "protocol/connection.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"

namespace mg {

void AttachMonitoring(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return;
  // The countdowns go with this window's timers: a rebuilt window starts
  // them afresh, as its timers start disabled.
  MonitorState& state = ctx.monitor;
  state.firstNotificationCountdown = 0;
  state.subsequentNotificationCountdown = 0;
  state.criticalAlarmCountdown = 0;
  state.batteryPollTicks = 0;
  AppContext* c = &ctx;
  w->MSComm1.OnComm = [c](CommEvent e) { MSComm1_OnComm(*c, e); };
  w->timFirstNotification.OnTimer = [c] { timFirstNotification_Timer(*c); };
  w->timSubsequentNotification.OnTimer = [c] { timSubsequentNotification_Timer(*c); };
  w->timCriticalAlarm.OnTimer = [c] { timCriticalAlarm_Timer(*c); };
  w->timShowLedStatus.OnTimer = [c] { timShowLedStatus_Timer(*c); };
  w->timGetBatteryChargeRequest.OnTimer = [c] { timGetBatteryChargeRequest_Timer(*c); };
  w->cmdResetBatteryStatus.OnClick = [c] { cmdResetBatteryStatus_Click(*c); };
  // The reset button appears only while the UPS asks for a reset.
  w->cmdResetBatteryStatus.SetVisible(false);
  // The first paint starts the LEDs; a paint handler installed before keeps running.
  w->OnPaint = [c, before = w->OnPaint] {
    if (before) before();
    PaintStartsLeds(*c);
  };

  ctx.hooks.readBatteryStatus = [c](bool show) { return ReadBatteryStatus(*c, show); };
  ctx.hooks.readResetBatteryStatus = [c](bool show) { return ReadResetBatteryStatus(*c, show); };
  ctx.hooks.checkPowerFailLine = [c] { CheckPowerFailLine(*c); };
  ctx.hooks.checkCriticalAlarmLine = [c] { CheckCriticalAlarmLine(*c); };
}

}  // namespace mg
