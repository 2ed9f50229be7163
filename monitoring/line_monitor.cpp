#include "monitoring/line_monitor.h"

#include <cstdint>
#include <ctime>
#include <exception>

#include "monitoring/battery_status.h"
#include "monitoring/critical_edge.h"
#include "monitoring/message_windows.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"
#include "monitoring/outage_status.h"
#include "monitoring/shutdown_sequence.h"
#include "platform/pump.h"
#include "protocol/connection.h"
#include "protocol/link_state.h"
#include "protocol/replies.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "support/language.h"
#include "support/text_number.h"

namespace mg {

namespace {

constexpr int kMsgCritical = 705;
constexpr int kMsgPowerBack = 706;
constexpr int kMsgUpsSilent = 707;
constexpr int kMsgBatteryWeak = 708;
constexpr int kMsgCheckUps = 709;
constexpr int kMsgBatteryWorn = 710;
constexpr int kMsgBatteryFault = 711;
constexpr int kMsgChangeAge = 712;
constexpr int kNoticeShutdownAt = 3680;
constexpr int kMsgAlarmCalledOff = 3681;

bool LinesMeanNothing(MonitorContext& ctx) {
  return ctx.serial && ctx.serial->IsOpen() && ctx.serial->LineWatchMode() == LineWatch::kNone;
}

// One step of CheckCriticalAlarmLine: a step that fails is skipped and the
// next one runs, so that one bad value can never keep the alarm from arming.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

std::int32_t StoredNumber(MonitorContext& ctx, const char* name) {
  if (ctx.registry == nullptr) return 0;
  return TextToInt(ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, name));
}

void Show(MonitorContext& ctx, const std::string& text, NoticeKind kind,
          const std::string& noticeAddition = {}) {
  MultibleMessageForm(ctx, text, kind, noticeAddition);
}

std::int64_t WallNowMs(MonitorContext& ctx) { return ctx.pump ? ctx.pump->WallClockMs() : 0; }

// What the evaluation of a line found, for the status it shows.
void JudgeLine(MonitorContext& ctx) {
  ctx.monitor.outage.noModemLines = LinesMeanNothing(ctx);
}

std::string Joined(int a, int b) { return LanguageString(a) + " " + LanguageString(b); }

bool ServiceWasRunning(MonitorContext& ctx) {
  return RequireService(ctx.settingsEvents, "settingsEvents")->ServiceWasRunning();
}

// One line evaluation at a time, of either line. The evaluations let events
// run while they talk to the UPS, and each may reopen the port. On a line
// that flaps every few milliseconds each waiting change would otherwise
// start a nested evaluation inside the previous one, as deep as the flapping
// lasts; and a change of the other line would reopen the port under the
// running evaluation's exchange, which then waits out its reply time and
// acts on what it finds by then (the alarm not said to be called off, the
// windows locked meanwhile). A change that arrives meanwhile is noted on its
// line and evaluated when the running evaluation is done, the critical line
// first, so the last level of each line is always the one acted on. The
// line's time is not lost by the wait: the critical alarm counts from the
// edge noted when the event came.
void EvaluateLines(MonitorContext& ctx) {
  LineEvaluations& lines = ctx.monitor.lines;
  if (lines.running) return;
  lines.running = true;
  bool first = true;
  while ((lines.cdPending || lines.ctsPending) && (first || !ctx.ending)) {
    first = false;
    if (lines.cdPending) {
      lines.cdPending = false;
      CheckCriticalAlarmLine(ctx);
    } else {
      lines.ctsPending = false;
      CheckPowerFailLine(ctx);
    }
  }
  lines.running = false;
}

}  // namespace

bool CtsLow(MonitorContext& ctx) {
  if (LinesMeanNothing(ctx)) return false;
  return ctx.serial == nullptr || !ctx.serial->CtsHigh();
}

bool CdLow(MonitorContext& ctx) {
  if (LinesMeanNothing(ctx)) return false;
  return ctx.serial == nullptr || !ctx.serial->CdHigh();
}

std::string EventTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &local);
  return buf;
}

void MSComm1_OnComm(MonitorContext& ctx, CommEvent event) {
  // The level is news for the network's clients whatever the evaluation
  // below makes of it, and before it talks to the UPS.
  if (event != CommEvent::LineError) {
    RequireService(ctx.monitorEvents, "monitorEvents")->UpsStatusChanged();
  }
  // A firmware upgrade owns the port: a line evaluation would reconnect
  // (and so reopen the port) under the transfer.
  if (ServiceWasRunning(ctx) || ctx.link.bootMode || ctx.link.upgradeInProgress) return;
  switch (event) {
    case CommEvent::CdChange:
      // The alarm counts from here, not from when the evaluation (which
      // talks to the UPS first) arms it.
      if (CdLow(ctx)) NoteCdFell(ctx);
      ctx.monitor.lines.cdPending = true;
      EvaluateLines(ctx);
      break;
    case CommEvent::CtsChange:
      ctx.monitor.lines.ctsPending = true;
      EvaluateLines(ctx);
      break;
    case CommEvent::LineError:  // break, framing, overrun, parity ...: ignored
      break;
  }
}

void CheckPowerFailLine(MonitorContext& ctx) {
  MonitoringControls* w = RequireService(ctx.monitoringControls, "main");
  if (w == nullptr) return;
  const SettingsState& settings = ctx.settings;
  const MonitorSettingsRecord& m = settings.MonitorSettings;
  MonitorState& state = ctx.monitor;
  if (m.IgnoreMissingUPS == 1 && ctx.link.connectedOnce == 0 && CtsLow(ctx)) {
    if (!ConnectUps(ctx, false)) {
      if (!settings.upsMonitoring) return;
      if (m.EnableNotifications == 1 && settings.gVar.DisableIgnoreMissingUPSMessage != 1) {
        Show(ctx, Joined(kMsgUpsSilent, kMsgCheckUps), NoticeKind::kOther);
      }
      if (ctx.registry) {
        SaveRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, "ups_no_observe",
                          kRegSz, StoreValue{EventTimeText()});
      }
      return;
    }
  }
  JudgeLine(ctx);
  OutageRecord& outage = state.outage;
  outage.ctsJudged = true;
  if (!CtsLow(ctx)) {
    outage.mainsFailedWallMs = 0;
  } else if (outage.mainsFailedWallMs == 0) {
    outage.mainsFailedWallMs = WallNowMs(ctx);
  }
  if (m.EnableNotifications == 1 && settings.upsMonitoring) {
    if (CtsLow(ctx)) {
      state.firstNotificationCountdown = m.FirstFailureTime * 1000;
      w->timFirstNotification.SetTimerEnabled(true);
      w->timSubsequentNotification.SetTimerEnabled(false);
    } else {
      w->timFirstNotification.SetTimerEnabled(false);
      w->timSubsequentNotification.SetTimerEnabled(false);
      if (state.notificationCount > 0) {
        state.notificationCount = 0;
        if (ConnectUps(ctx, false)) Show(ctx, LanguageString(kMsgPowerBack), NoticeKind::kMains);
      }
    }
  } else {
    w->timFirstNotification.SetTimerEnabled(false);
    w->timSubsequentNotification.SetTimerEnabled(false);
  }
  ShowOutage(ctx);
}

void CheckCriticalAlarmLine(MonitorContext& ctx) {
  MonitoringControls* w = RequireService(ctx.monitoringControls, "main");
  if (w == nullptr) return;
  const SettingsState& settings = ctx.settings;
  const MonitorSettingsRecord& m = settings.MonitorSettings;
  std::int32_t stat = 0;
  std::int32_t rbs = 0;
  bool stop = false;
  Step([&] {
    if (m.IgnoreMissingUPS == 1 && ctx.link.connectedOnce == 0 && CdLow(ctx) &&
        !ConnectUps(ctx, false)) {
      stop = true;
    }
  });
  if (stop) return;
  OutageRecord& outage = ctx.monitor.outage;
  Step([&] {
    JudgeLine(ctx);
    outage.cdJudged = true;
    outage.critical = CdLow(ctx);
  });
  if (m.EnableCriticalAlarm == 1 && settings.upsMonitoring) {
    bool connected = false;
    Step([&] { connected = ConnectUps(ctx, false); });
    // Inputs are blocked while a UPS that answers reports the critical
    // state, and free again whenever that is not so: a UPS that cannot be
    // reached as the state ends must not leave the windows locked.
    Step([&] {
      if (settings.gVar.DisableBlockedInputs != 1) {
        const bool enable = !(connected && CdLow(ctx));
        if (ctx.mainForm) ctx.mainForm->SetEnabled(enable);
        if (ctx.monitorTray) ctx.monitorTray->EnableTrayInput(enable);
      }
    });
    if (connected) {
      Step([&] {
        if (ReadResetBatteryStatus(ctx, false) == kQueryEvaluated) {
          rbs = StoredNumber(ctx, "upsResetBatteryStatus");
        }
      });
      Step([&] {
        if (ReadBatteryStatus(ctx, false) == kQueryEvaluated) {
          stat = StoredNumber(ctx, "upsBatterySTAT");
        }
      });
    }
    bool low = true;
    Step([&] { low = CdLow(ctx); });
    outage.critical = low;
    if (low) {
      // Counted from the CD edge (critical_edge.h); held to the counter's
      // range, so a stored time beyond about 35000 minutes (only a damaged
      // or hand-edited store has one) waits the longest the counter can
      // rather than wrapping round to an alarm that acts at once. Armed
      // before the notices (which return at once), so that they can name
      // the moment of the shutdown.
      Step([&] { ArmCriticalAlarm(ctx, *w); });
      Step([&] {
        if (m.EnableNotifications != 1) return;
        ++ctx.monitor.notificationCount;
        const std::string at = FillPlaceholders(LanguageString(kNoticeShutdownAt),
                                                {ClockText(outage.shutdownAtWallMs, true)});
        const NoticeKind critical = NoticeKind::kCritical;
        if (stat == 1) Show(ctx, Joined(kMsgBatteryWeak, kMsgCritical), critical, at);
        if (stat == 2) Show(ctx, Joined(kMsgBatteryWorn, kMsgCritical), critical, at);
        if (stat == 3) Show(ctx, Joined(kMsgBatteryFault, kMsgCritical), critical, at);
        if (rbs == 2) Show(ctx, Joined(kMsgChangeAge, kMsgCritical), NoticeKind::kBattery);
        if (stat == 0 && rbs == 0) Show(ctx, LanguageString(kMsgCritical), critical, at);
      });
    } else {
      // CD is back before the alarm acted: it is called off, and said so
      // where the critical notice was given.
      const bool wasCounting = w->timCriticalAlarm.TimerEnabled();
      const std::int64_t plannedAt = outage.shutdownAtWallMs;
      Step([&] { w->timCriticalAlarm.SetTimerEnabled(false); });
      Step([&] { ForgetCriticalEdge(ctx); });
      outage.shutdownAtWallMs = 0;
      outage.shutdownRequested = false;
      Step([&] {
        if (!wasCounting || m.EnableNotifications != 1) return;
        Show(ctx,
             FillPlaceholders(LanguageString(kMsgAlarmCalledOff), {ClockText(plannedAt, true)}),
             NoticeKind::kCritical);
      });
    }
  } else {
    Step([&] { w->timCriticalAlarm.SetTimerEnabled(false); });
    outage.shutdownAtWallMs = 0;
    Step([&] {
      if (!CdLow(ctx)) {
        ForgetCriticalEdge(ctx);
        outage.shutdownRequested = false;
      }
    });
  }
  Step([&] { ShowOutage(ctx); });
}

void ShowOutage(MonitorContext& ctx) {
  const MonitorState& state = ctx.monitor;
  MonitoringControls* controls = ctx.monitoringControls;
  const OutageFacts facts{state.outage, controls && controls->timCriticalAlarm.TimerEnabled(),
                          state.criticalAlarmCountdown};
  if (controls) {
    controls->lblMainsStatus.SetCaption(MainsStatusLine(ctx.texts, state.outage));
    controls->lblUpsStatus.SetCaption(UpsStatusLine(ctx.texts, facts));
  }
  // The tray tells the monitor's view; a program that does not monitor
  // keeps its connection's picture.
  if (ctx.monitorTray) {
    const OutageTray tray =
        ctx.settings.upsMonitoring ? OutageTrayState(ctx.texts, facts) : OutageTray{};
    ctx.monitorTray->ShowOutage(tray.icon, tray.tip);
  }
}

void timShowLedStatus_Timer(MonitorContext& ctx) {
  MonitoringControls* w = ctx.monitoringControls;
  if (w == nullptr) return;
  if (LinesMeanNothing(ctx)) {
    w->shpCTS.SetFillColor(kLedNoLine);
    w->shpDCD.SetFillColor(kLedNoLine);
    return;
  }
  const bool cts = ctx.serial && ctx.serial->CtsHigh();
  const bool cd = ctx.serial && ctx.serial->CdHigh();
  w->shpCTS.SetFillColor(cts ? kColorGreen : kColorRed);
  w->shpDCD.SetFillColor(cd ? kColorGreen : kColorRed);
}

void PaintStartsLeds(MonitorContext& ctx) {
  if (ctx.monitoringControls && !ctx.monitoringControls->timShowLedStatus.TimerEnabled()) {
    ctx.monitoringControls->timShowLedStatus.SetTimerEnabled(true);
  }
}

}  // namespace mg
