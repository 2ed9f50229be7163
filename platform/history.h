#pragma once
// The event history: what happened to the UPS link and the monitoring, one
// row per event, kept in the machine's store beside the settings (the
// "events" table of the same SQLite file), so that the desktop program and
// the monitoring service write one history between them.
//
// Bounded: at most kHistoryMaxRows rows and nothing older than
// kHistoryMaxDays; an append removes what falls outside, oldest first, in
// the same transaction.
//
// Threading: UI thread only; several processes may append at once (each
// append is one transaction of its own).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

struct HistoryEvent {
  std::int64_t timeMs = 0;  // when it happened: Unix time in ms (UTC)
  std::string event;        // one of kHistoryEventNames
  std::string detail;       // what the event names besides (may be empty)
};

// The names an event may have, in the order the documentation lists them.
inline constexpr std::string_view kHistoryEventNames[] = {
    "connected",          "connection-lost",  "mains-failed",      "mains-returned",
    "critical-began",     "critical-ended",   "countdown-started", "program-run",
    "shutdown-requested", "battery-status",   "upgrade-finished",  "settings-applied",
};

inline constexpr std::size_t kHistoryMaxRows = 10000;
inline constexpr std::int64_t kHistoryMaxDays = 400;

class EventHistory {
 public:
  virtual ~EventHistory() = default;

  // Stores one event. false, with the reason in *error (may be nullptr),
  // when it could not be stored; nothing else is changed then.
  virtual bool Append(const HistoryEvent& event, std::string* error) = 0;

  // The events at or after sinceMs, oldest first (events of one time in the
  // order they were appended). false, with the reason in *error, when the
  // history could not be read; *out is left empty then.
  virtual bool Read(std::int64_t sinceMs, std::vector<HistoryEvent>* out, std::string* error) = 0;
};

}  // namespace mg
