// mainsguardctl history: the event history as text or JSON.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ctl/verbs.h"
#include "monitoring/history_recorder.h"
#include "platform/history.h"

namespace mg::ctl {

namespace {

// Drops the milliseconds by whole division, so a caller that shows them has to take them from ms
// itself. localtime_r fills this function's own struct, not a static one shared by the whole
// process.
std::tm LocalTm(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// RFC 3339 in local time with its offset, to the millisecond:
// "2026-12-17T03:04:05.678+01:00".
std::string Rfc3339(std::int64_t ms) {
  const std::tm local = LocalTm(ms);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is in seconds east of UTC. An offset of -12600 becomes -210 minutes; the sign is
  // printed on its own and 210 splits into 03 and 30, giving "-03:30".
  const long offset = local.tm_gmtoff / 60;
  const long abs = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(((ms % 1000) + 1000) % 1000),
                offset < 0 ? '-' : '+', abs / 60, abs % 60);
  return buf;
}

}  // namespace

int RunHistory(EventHistory& history, const CtlOptions& o, std::ostream& out, std::ostream& err) {
  std::vector<HistoryEvent> events;
  std::string error;
  if (!history.Read(o.sinceMs, &events, &error)) {
    err << "mainsguardctl: error: " << error << "\n";
    return kExitFailure;
  }
  if (o.json) {
    out << "[";
    for (std::size_t i = 0; i < events.size(); ++i) {
      const HistoryEvent& e = events[i];
      out << (i ? ",\n " : "\n ") << "{\"time\": " << JsonString(Rfc3339(e.timeMs))
          << ", \"event\": " << JsonString(e.event) << ", \"detail\": " << JsonString(e.detail) << "}";
    }
    // Each element brings its own leading newline, so an empty history prints as "[]" on one line.
    out << (events.empty() ? "]\n" : "\n]\n");
    return kExitOk;
  }
  for (const HistoryEvent& e : events) {
    std::string line = LocalTimeText(e.timeMs) + "  " + e.event;
    // Pads the event name to 20 columns: 14 characters get 6 blanks, and 20 or more still get one.
    if (!e.detail.empty()) line += std::string(e.event.size() < 20 ? 20 - e.event.size() : 1, ' ') + e.detail;
    out << line << "\n";
  }
  return kExitOk;
}

}  // namespace mg::ctl
