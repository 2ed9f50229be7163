#include "ctl/monitor_journal.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "ctl/ctl_session.h"
#include "ctl/ctl_texts.h"
#include "ctl/headless.h"
#include "ctl/upgrade_progress.h"
#include "monitoring/line_monitor.h"
#include "platform/linux/process_posix.h"
#include "platform/linux/shutdown_linux.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/text_number.h"

namespace mg::ctl {

std::int64_t JournalProcesses::Start(const std::string& path, std::string* error) {
  const std::int64_t handle = inner_.Start(path, error);
  if (handle == 0) {
    LogLine(err_, "error", Tr(kTxtProgramNotStarted, {path, error != nullptr ? *error : std::string()}));
  } else {
    told_[handle] = false;
    LogLine(err_, "info", Tr(kTxtProgramStarted, {path}));
    if (events_ != nullptr) events_->Count("program-run");
  }
  return handle;
}

bool JournalProcesses::WaitEnded(std::int64_t handle, int ms) {
  const bool ended = inner_.WaitEnded(handle, ms);
  auto it = told_.find(handle);
  if (!ended || it == told_.end() || it->second) return ended;
  it->second = true;
  int status = 0;
  if (!inner_.WaitStatus(handle, &status)) {
    LogLine(err_, "info", Tr(kTxtProgramEndedQuietly));
  } else if (WIFSIGNALED(status)) {
    LogLine(err_, "warning", Tr(kTxtProgramSignalled, {std::to_string(WTERMSIG(status))}));
  } else {
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : status;
    LogLine(err_, code == 0 ? "info" : "warning", Tr(kTxtProgramEnded, {std::to_string(code)}));
  }
  return ended;
}

void JournalProcesses::Terminate(std::int64_t handle) {
  auto it = told_.find(handle);
  // Ended meanwhile: that is its own end, not a kill.
  if (WaitEnded(handle, 0)) return;
  inner_.Terminate(handle);
  if (it != told_.end()) it->second = true;
  LogLine(err_, "warning", Tr(kTxtProgramKilled));
}

void JournalProcesses::Release(std::int64_t handle) {
  told_.erase(handle);
  inner_.Release(handle);
}

ShutdownOutcome JournalShutdown::Request(int mode, const std::string& commandOverride) {
  std::string line = Tr(kTxtShutdownRequested, {Tr(mode == kShutdownForced ? kTxtModeForced : kTxtModePlain),
                                                std::to_string(mode)});
  if (const auto* dry = dynamic_cast<const DryRunShutdown*>(&inner_))
    line += "; " + Tr(kTxtDryRunRecord, {dry->RecordPath()});
  LogLine(err_, "warning", line);
  if (events_ != nullptr) events_->Count("shutdown-requested");
  ShutdownOutcome outcome = inner_.Request(mode, commandOverride);
  if (!outcome.ok) LogLine(err_, "error", Tr(kTxtShutdownFailed, {outcome.error}));
  return outcome;
}

std::string ClockTimeIn(std::int64_t ms) {
  const auto at = std::chrono::system_clock::now() + std::chrono::milliseconds(ms);
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

MonitorJournal::MonitorJournal(CtlRig& rig, std::ostream& err, JournalEvents* events)
    : rig_(rig), err_(err), events_(events) {
  AppContext& ctx = rig_.Context();
  frmMain& w = rig_.Main();
  previousHook_ = ctx.hooks.upsStatusChanged;
  ctx.hooks.upsStatusChanged = [this] {
    if (previousHook_) previousHook_();
    Lines();
  };
  barToken_ = w.stbStatusBar.Subscribe([this] {
    Connection();
    Lines();
  });
  timerToken_ = w.timCriticalAlarm.Subscribe([this] { Countdown(); });
  Connection();
  Lines();
  Countdown();
}

void MonitorJournal::Count(std::string_view event) {
  if (events_ != nullptr) events_->Count(event);
}

void MonitorJournal::Publish() {
  if (events_ == nullptr) return;
  // The timer counts its countdown down in ticks: read now, it is what is
  // left (at least 1 ms while the timer runs).
  const std::int64_t left =
      counting_ ? std::max<std::int64_t>(rig_.Context().monitor.criticalAlarmCountdown, 1) : 0;
  events_->Seen(connected_, mainsFailed_, critical_, left);
}

MonitorJournal::~MonitorJournal() {
  AppContext& ctx = rig_.Context();
  ctx.hooks.upsStatusChanged = previousHook_ ? previousHook_ : [] {};
  rig_.Main().stbStatusBar.Unsubscribe(barToken_);
  rig_.Main().timCriticalAlarm.Unsubscribe(timerToken_);
}

void MonitorJournal::Connection() {
  const bool now = rig_.Connected();
  if (now == connected_) return;
  connected_ = now;
  Publish();
  // The port closes as the monitoring ends: that is no lost connection.
  if (!now && (rig_.Ended() || rig_.Context().ending)) return;
  if (!now) {
    LogLine(err_, "warning", Tr(kTxtLost, {rig_.PortName()}));
    Count("connection-lost");
    return;
  }
  Count("connected");
  LogLine(err_, "info", Tr(kTxtConnected, {rig_.PortName(), rig_.Main().txtFirmware_Version.Text()}));
  if (!linesNoted_ && !rig_.HasModemLines()) {
    linesNoted_ = true;
    LogLine(err_, "warning", Tr(kTxtNoModemLines, {rig_.PortName()}));
  }
}

void MonitorJournal::Lines() {
  AppContext& ctx = rig_.Context();
  // A closed port tells nothing about the mains.
  if (!rig_.serial.IsOpen()) return;
  const bool failed = CtsLow(ctx);
  if (failed != mainsFailed_) {
    mainsFailed_ = failed;
    LogLine(err_, failed ? "warning" : "info", Tr(failed ? kTxtMainsFailed : kTxtMainsReturned));
    Count(failed ? "mains-failed" : "mains-returned");
  }
  const bool critical = CdLow(ctx);
  if (critical != critical_) {
    critical_ = critical;
    LogLine(err_, critical ? "warning" : "info", Tr(critical ? kTxtCriticalBegan : kTxtCriticalEnded));
    Count(critical ? "critical-began" : "critical-ended");
  }
  Publish();
}

void MonitorJournal::Countdown() {
  frmMain& w = rig_.Main();
  const bool on = w.timCriticalAlarm.TimerEnabled();
  if (on == counting_) return;
  counting_ = on;
  Publish();
  if (!on) return;
  const std::int64_t ms = rig_.Context().monitor.criticalAlarmCountdown;
  LogLine(err_, "warning", Tr(kTxtCountdown, {ClockTimeIn(ms), DurationText((ms + 999) / 1000)}));
  Count("countdown-started");
}

}  // namespace mg::ctl
