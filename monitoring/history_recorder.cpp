/*
 * Words each monitoring change as an event name and a detail text and hands both to the record_
 * callback. It keeps nothing between changes, so each row is built from the one change at hand,
 * plus the current time for a countdown.
 */
#include "monitoring/history_recorder.h"

#include <ctime>

namespace mg {

// Milliseconds are cut off, not rounded: 1999 gives second 1. A four-digit year makes 19
// characters, well within the buffer.
std::string LocalTimeText(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

void HistoryRecorder::Changed(const StateChange& c) {
  switch (c.kind) {
    case StateChange::kConnected:
      // The firmware part is left out when c.more is empty.
      record_("connected", c.more.empty() ? "port " + c.text : "port " + c.text + ", firmware " + c.more);
      break;
    case StateChange::kConnectionLost:
      record_("connection-lost", "port " + c.text);
      break;
    case StateChange::kMainsFailed:
    case StateChange::kMainsReturned:
    case StateChange::kCriticalBegan:
    case StateChange::kCriticalEnded:
      record_(EventName(c.kind), {});
      break;
    case StateChange::kCountdownStarted:
      // c.ms is a time span, added to the time now: 120000 names the moment two minutes ahead.
      record_("countdown-started", "shutdown at " + LocalTimeText(wallMs_() + c.ms));
      break;
    case StateChange::kProgramStarted:
      break;  // one row when it has ended
    case StateChange::kProgramNotStarted:
      record_("program-run", c.text + ": did not start: " + c.more);
      break;
    case StateChange::kProgramEnded:
      // The number follows only a known ending: signal 9 gives ": ended by signal 9", exit 0 gives
      // ": exit status 0", an unknown one just ": ended".
      record_("program-run", c.text + (c.end.kind == ProcessEnd::kSignalled ? ": ended by signal "
                                       : c.end.kind == ProcessEnd::kExited  ? ": exit status "
                                                                            : ": ended")
                                 + (c.end.kind == ProcessEnd::kUnknown ? "" : std::to_string(c.end.value)));
      break;
    case StateChange::kProgramKilled:
      record_("program-run", c.text + ": killed");
      break;
    case StateChange::kShutdownRequested:
      break;  // one row with the answer
    case StateChange::kShutdownAnswered: {
      // Any mode but kShutdownForced reads "plain"; the number beside it keeps the exact mode.
      std::string detail = std::string(c.mode == kShutdownForced ? "forced" : "plain") + " (mode " +
                           std::to_string(c.mode) + "), command: " + c.text;
      if (!c.ok) detail += "; refused: " + c.more;
      record_("shutdown-requested", std::move(detail));
      break;
    }
  }
}

}  // namespace mg
