#include "monitoring/attach_monitoring.h"

#include "monitoring/battery_status.h"
#include "monitoring/line_monitor.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"
#include "monitoring/notification_timers.h"
#include "monitoring/state_events.h"
#include "platform/serial.h"
#include "protocol/connection.h"
#include "protocol/firmware_info_controls.h"
#include "protocol/port_controls.h"
#include "protocol/status_controls.h"

namespace mg {

void LookAtMonitoring(MonitorContext& ctx) {
  if (ctx.stateEvents == nullptr || ctx.monitoringControls == nullptr || ctx.statusBar == nullptr ||
      ctx.ports == nullptr || ctx.firmwareInfo == nullptr) {
    return;
  }
  const StatusBar& bar = ctx.statusBar->stbStatusBar;
  MonitorLook look;
  look.portOpen = ctx.serial != nullptr && ctx.serial->IsOpen();
  look.connected = look.portOpen && bar.PanelCount() >= kPanelConnection &&
                   bar.PanelAt(kPanelConnection).picture == kPictureConnected;
  look.mainsFailed = CtsLow(ctx);
  look.critical = CdLow(ctx);
  look.counting = ctx.monitoringControls->timCriticalAlarm.TimerEnabled();
  look.countdownMs = ctx.monitor.criticalAlarmCountdown;
  look.ending = ctx.ending;
  look.port = ctx.ports->cmbCOMPorts.Text();
  look.firmware = ctx.firmwareInfo->txtFirmware_Version.Text();
  ctx.stateEvents->Look(look);
}

void AttachMonitoring(MonitorContext& ctx) {
  Form* window = RequireService(ctx.mainForm, "main");
  MonitoringControls* w = RequireService(ctx.monitoringControls, "main");
  StatusBarControls* status = RequireService(ctx.statusBar, "main");
  if (window == nullptr || w == nullptr || status == nullptr) return;
  // The countdowns go with this window's timers: a rebuilt window starts
  // them afresh, as its timers start disabled.
  MonitorState& state = ctx.monitor;
  state.firstNotificationCountdown = 0;
  state.subsequentNotificationCountdown = 0;
  state.criticalAlarmCountdown = 0;
  state.batteryPollTicks = 0;
  MonitorContext* c = &ctx;
  // The state is looked at before a line event is evaluated (which may
  // wait on the UPS), after each status bar change (the connection) and
  // each change of the critical alarm's timer (its countdown).
  status->MSComm1.OnComm = [c](CommEvent e) {
    if (e != CommEvent::LineError) LookAtMonitoring(*c);
    MSComm1_OnComm(*c, e);
  };
  status->stbStatusBar.Subscribe([c] { LookAtMonitoring(*c); });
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
  window->OnPaint = [c, before = window->OnPaint] {
    if (before) before();
    PaintStartsLeds(*c);
  };
}

}  // namespace mg
