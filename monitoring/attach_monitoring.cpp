#include "monitoring/attach_monitoring.h"

#include "monitoring/battery_status.h"
#include "monitoring/line_monitor.h"
#include "monitoring/notification_timers.h"
#include "monitoring/state_events.h"
#include "platform/serial.h"
#include "protocol/connection.h"
#include "protocol/status_controls.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"

namespace mg {

void LookAtMonitoring(AppContext& ctx) {
  if (ctx.stateEvents == nullptr || ctx.main == nullptr) return;
  frmMain& w = *ctx.main;
  const StatusBar& bar = w.stbStatusBar;
  MonitorLook look;
  look.portOpen = ctx.serial != nullptr && ctx.serial->IsOpen();
  look.connected = look.portOpen && bar.PanelCount() >= kPanelConnection &&
                   bar.PanelAt(kPanelConnection).picture == kPictureConnected;
  look.mainsFailed = CtsLow(ctx);
  look.critical = CdLow(ctx);
  look.counting = w.timCriticalAlarm.TimerEnabled();
  look.countdownMs = ctx.monitor.criticalAlarmCountdown;
  look.ending = ctx.ending;
  look.port = w.cmbCOMPorts.Text();
  look.firmware = w.txtFirmware_Version.Text();
  ctx.stateEvents->Look(look);
}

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
  // The state is looked at before a line event is evaluated (which may
  // wait on the UPS), after each status bar change (the connection) and
  // each change of the critical alarm's timer (its countdown).
  w->MSComm1.OnComm = [c](CommEvent e) {
    if (e != CommEvent::LineError) LookAtMonitoring(*c);
    MSComm1_OnComm(*c, e);
  };
  w->stbStatusBar.Subscribe([c] { LookAtMonitoring(*c); });
  w->timCriticalAlarm.Subscribe([c] { LookAtMonitoring(*c); });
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
