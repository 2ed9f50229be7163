#pragma once
// The history's timeline, worked out from the events: the intervals on
// battery and in the critical state, and the marks of the time axis.
// Pure functions of their arguments (local time comes from the process's
// time zone), so the tab and the tests share them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/history.h"
#include "shell/history_controls.h"

namespace mg {

struct HistoryInterval {
  enum class Kind { kOnBattery, kCritical };
  Kind kind = Kind::kOnBattery;
  std::int64_t fromMs = 0, toMs = 0;
  // Still going at nowMs: no event has ended it yet.
  bool open = false;
};

// The intervals that fall into [rangeStartMs, nowMs], in the order they
// began, each clipped to that period. events: the history oldest first,
// from before the period on (an interval that began before the period
// starts at its start).
//
//   mains-failed .. mains-returned        on battery
//   critical-began .. critical-ended      critical
//
// A second begin while an interval is open, and an end without a begin,
// change nothing. An interval whose end was never recorded because the
// link or the program went away is closed where our knowledge of it ends:
//   connection-lost      at that event (the lines were no longer watched);
//   connected            at the last event recorded before it: the
//                        program ended unrecorded (most often because it
//                        shut the machine down), and the time until it ran
//                        again was not spent on battery as far as anyone
//                        saw; a new failure is recorded anew after the
//                        connection.
// One that nothing has ended runs to nowMs (open).
std::vector<HistoryInterval> HistoryIntervals(const std::vector<HistoryEvent>& events,
                                              std::int64_t rangeStartMs, std::int64_t nowMs);

// How far each period looks back, in ms.
std::int64_t HistoryRangeMs(HistoryRange range);

// The marks of the time axis over [startMs, endMs], in local time:
//   day     every three hours on the hour, labelled "%H:%M";
//   week    every midnight, labelled with dateFormat (strftime);
//   month   the midnights of the 1st, 6th, 11th, 16th, 21st and 26th,
//           labelled with dateFormat.
std::vector<TimelineChart::Tick> HistoryTicks(HistoryRange range, std::int64_t startMs, std::int64_t endMs,
                                              const std::string& dateFormat);

// Local time of timeMs through strftime's format (seconds resolution).
std::string LocalTimeText(std::int64_t timeMs, const char* format);

// RFC 3339 local time with milliseconds and the UTC offset:
// "2026-12-17T04:05:06.789+01:00".
std::string Rfc3339Local(std::int64_t timeMs);

}  // namespace mg
