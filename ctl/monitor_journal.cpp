/*
 * Turns the state changes of the monitoring into log lines and passes them on to an optional
 * JournalEvents. The constructor first replays the state it finds through Changed and Seen, then
 * registers with the rig's StateEvents; the destructor takes the registration back. Changed writes
 * the log lines and counts the named events, while Seen logs nothing and only forwards the current
 * state.
 */
#include "ctl/monitor_journal.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "ctl/ctl_session.h"
#include "ctl/ctl_texts.h"
#include "ctl/headless.h"
#include "ctl/upgrade_progress.h"
#include "platform/linux/shutdown_linux.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/text_number.h"

namespace mg::ctl {

// Adds to the system clock, not a steady one, because the result is a time of day: 90000 ms at
// 12:00:00 gives "12:01:30".
std::string ClockTimeIn(std::int64_t ms) {
  const auto at = std::chrono::system_clock::now() + std::chrono::milliseconds(ms);
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

// Without a StateEvents in the context there is no replay and no registration, and the journal
// stays silent.
MonitorJournal::MonitorJournal(CtlRig& rig, std::ostream& err, JournalEvents* events)
    : rig_(rig), err_(err), events_(events) {
  StateEvents* state = rig_.Context().stateEvents;
  if (state == nullptr) return;
  // What holds already is told as if it had just happened.
  const MonitorLook now = state->Last();
  if (now.connected) Changed(StateChange(StateChange::kConnected, now.port, now.firmware));
  // The mains and critical flags are told only while the port is open; a running countdown is told
  // either way.
  if (now.portOpen && now.mainsFailed) Changed(StateChange(StateChange::kMainsFailed));
  if (now.portOpen && now.critical) Changed(StateChange(StateChange::kCriticalBegan));
  if (now.counting) Changed(StateChange::Countdown(now.countdownMs));
  Seen(now);
  // Registers last, after the replay has gone through the same two methods that later changes use.
  state->Add(this);
}

MonitorJournal::~MonitorJournal() {
  // StateEvents holds a plain pointer to this listener, so it must be removed before the object
  // goes. The rig has to outlive the journal for this.
  if (StateEvents* state = rig_.Context().stateEvents) state->Remove(this);
}

// To the receiver 0 means that no countdown runs, so a running one that has reached 0 is passed on
// as 1.
void MonitorJournal::Seen(const MonitorLook& look) {
  if (events_ == nullptr) return;
  // The timer counts its countdown down in ticks: read now, it is what is
  // left (at least 1 ms while the timer runs).
  const std::int64_t left =
      look.counting ? std::max<std::int64_t>(rig_.Context().monitor.criticalAlarmCountdown, 1) : 0;
  events_->Seen(look.connected, look.mainsFailed, look.critical, left);
}

// A connection lost while the rig is ending returns before the count, so it reaches neither the
// log nor the metrics.
void MonitorJournal::Changed(const StateChange& c) {
  // The port closes as the monitoring ends: that is no lost connection.
  if (c.kind == StateChange::kConnectionLost && rig_.Ended()) return;
  // A kind without a name is still logged below, but not counted.
  if (events_ != nullptr && !EventName(c.kind).empty()) events_->Count(EventName(c.kind));
  switch (c.kind) {
    case StateChange::kConnected:
      LogLine(err_, "info", Tr(kTxtConnected, {c.text, c.more}));
      // The flag is set only when the warning is given: reconnecting does not repeat it, yet a
      // later connection that lacks the lines is still warned about once.
      if (!linesNoted_ && !rig_.HasModemLines()) {
        linesNoted_ = true;
        LogLine(err_, "warning", Tr(kTxtNoModemLines, {c.text}));
      }
      break;
    case StateChange::kConnectionLost:
      LogLine(err_, "warning", Tr(kTxtLost, {c.text}));
      break;
    case StateChange::kMainsFailed: LogLine(err_, "warning", Tr(kTxtMainsFailed)); break;
    case StateChange::kMainsReturned: LogLine(err_, "info", Tr(kTxtMainsReturned)); break;
    case StateChange::kCriticalBegan: LogLine(err_, "warning", Tr(kTxtCriticalBegan)); break;
    case StateChange::kCriticalEnded: LogLine(err_, "info", Tr(kTxtCriticalEnded)); break;
    case StateChange::kCountdownStarted:
      // The clock time uses the exact milliseconds; the duration is rounded up to whole seconds,
      // so 1500 ms is told as 2 s and 1000 ms as 1 s.
      LogLine(err_, "warning", Tr(kTxtCountdown, {ClockTimeIn(c.ms), DurationText((c.ms + 999) / 1000)}));
      break;
    case StateChange::kProgramStarted: LogLine(err_, "info", Tr(kTxtProgramStarted, {c.text})); break;
    case StateChange::kProgramNotStarted:
      LogLine(err_, "error", Tr(kTxtProgramNotStarted, {c.text, c.more}));
      break;
    case StateChange::kProgramEnded:
      if (c.end.kind == ProcessEnd::kUnknown) {
        LogLine(err_, "info", Tr(kTxtProgramEndedQuietly));
      } else if (c.end.kind == ProcessEnd::kSignalled) {
        LogLine(err_, "warning", Tr(kTxtProgramSignalled, {std::to_string(c.end.value)}));
      } else {
        LogLine(err_, c.end.value == 0 ? "info" : "warning", Tr(kTxtProgramEnded, {std::to_string(c.end.value)}));
      }
      break;
    case StateChange::kProgramKilled: LogLine(err_, "warning", Tr(kTxtProgramKilled)); break;
    case StateChange::kShutdownRequested: {
      std::string line = Tr(kTxtShutdownRequested, {Tr(c.mode == kShutdownForced ? kTxtModeForced : kTxtModePlain),
                                                    std::to_string(c.mode)});
      // The dry run is looked for inside the observing wrapper. Either cast may give null, and the
      // line then goes out without a record path.
      const auto* observed = dynamic_cast<const ObservedShutdown*>(rig_.Context().shutdown);
      if (const auto* dry = observed ? dynamic_cast<const DryRunShutdown*>(&observed->Inner()) : nullptr)
        line += "; " + Tr(kTxtDryRunRecord, {dry->RecordPath()});
      LogLine(err_, "warning", line);
      break;
    }
    case StateChange::kShutdownAnswered:
      // The request already has its own line, so only a failed answer adds another.
      if (!c.ok) LogLine(err_, "error", Tr(kTxtShutdownFailed, {c.more}));
      break;
  }
}

}  // namespace mg::ctl
