/*
 * Derives what the timeline draws from the recorded events and formats times in the process's
 * local zone. HistoryIntervals runs one tracker per kind over the events in a single pass, then
 * clips and sorts what they yield. HistoryTicks steps through local calendar fields, turning each
 * step into a moment with LocalMs and back with Local, so the marks follow the wall clock across
 * summer time changes. Local and Rfc3339Local share the rounding in Seconds, which keeps the
 * second and its fraction in agreement.
 */
#include "shell/history_timeline.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

namespace mg {

namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// Seconds and milliseconds of a time, rounded down also before 1970.
std::time_t Seconds(std::int64_t timeMs) {
  // Plain division rounds toward zero and would put -1 ms in second 0; here (1 + 999) / 1000 gives
  // 1, negated to -1.
  return static_cast<std::time_t>(timeMs >= 0 ? timeMs / 1000 : -((-timeMs + 999) / 1000));
}

std::tm Local(std::int64_t timeMs) {
  const std::time_t t = Seconds(timeMs);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// The moment a local calendar time names (the field values may be out of
// range: mktime carries them over, and finds out whether summer time applies).
std::int64_t LocalMs(std::tm local) {
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

// Tracks one kind of interval through the events.
struct Tracker {
  HistoryInterval::Kind kind;
  std::string_view begin, end;
  std::optional<std::int64_t> since;

  // Without an open interval this does nothing, which is how an end without a begin is ignored.
  // max keeps an end stamped before the beginning from giving a negative length.
  void Close(std::int64_t atMs, std::vector<HistoryInterval>& out) {
    if (!since) return;
    out.push_back({kind, *since, std::max(*since, atMs), false});
    since.reset();
  }
};

}  // namespace

std::vector<HistoryInterval> HistoryIntervals(const std::vector<HistoryEvent>& events,
                                              std::int64_t rangeStartMs, std::int64_t nowMs) {
  Tracker trackers[] = {
      {HistoryInterval::Kind::kOnBattery, "mains-failed", "mains-returned", {}},
      {HistoryInterval::Kind::kCritical, "critical-began", "critical-ended", {}},
  };
  std::vector<HistoryInterval> all;
  std::optional<std::int64_t> lastMs;
  for (const HistoryEvent& e : events) {
    for (Tracker& t : trackers) {
      if (e.event == "connection-lost") {
        t.Close(e.timeMs, all);
      } else if (e.event == "connected") {
        // lastMs is set only after both trackers have run, so it still names the previous event: a
        // failure at 1000, another event at 5000 and connected at 90000 give 1000 to 5000.
        t.Close(lastMs.value_or(e.timeMs), all);
      } else if (e.event == t.begin) {
        if (!t.since) t.since = e.timeMs;
      } else if (e.event == t.end) {
        t.Close(e.timeMs, all);
      }
    }
    lastMs = e.timeMs;
  }
  for (Tracker& t : trackers) {
    if (!t.since) continue;
    all.push_back({t.kind, *t.since, std::max(*t.since, nowMs), true});
  }

  std::vector<HistoryInterval> shown;
  for (HistoryInterval i : all) {
    // An interval that only touches an edge of the period stays, with zero length.
    if (i.toMs < rangeStartMs || i.fromMs > nowMs) continue;
    i.fromMs = std::max(i.fromMs, rangeStartMs);
    i.toMs = std::min(i.toMs, nowMs);
    shown.push_back(i);
  }
  // Intervals were collected in the order they closed: a critical state within a time on battery
  // ends first and so comes first until sorted.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const HistoryInterval& a, const HistoryInterval& b) { return a.fromMs < b.fromMs; });
  return shown;
}

std::int64_t HistoryRangeMs(HistoryRange range) {
  switch (range) {
    case HistoryRange::kWeek: return 7 * kDayMs;
    case HistoryRange::kMonth: return 30 * kDayMs;
    case HistoryRange::kDay:
    default: return kDayMs;
  }
}

std::vector<TimelineChart::Tick> HistoryTicks(HistoryRange range, std::int64_t startMs, std::int64_t endMs,
                                              const std::string& dateFormat) {
  std::vector<TimelineChart::Tick> ticks;
  if (endMs < startMs) return ticks;
  // Starts at the full hour or midnight at or before startMs; for 14:37 that is 14:00, which the
  // test against startMs below drops.
  std::tm at = Local(startMs);
  at.tm_min = 0;
  at.tm_sec = 0;
  const bool hourly = range == HistoryRange::kDay;
  if (!hourly) at.tm_hour = 0;
  // Bounded: a day has at most 25 hours, a month at most 31 midnights.
  for (int step = 0; step < 800; ++step) {
    const std::int64_t ms = LocalMs(at);
    if (ms > endMs) break;
    // LocalMs works on a copy, so the fields of at grow past their ranges; hour 27 shows here as 3
    // on the next day.
    const std::tm shown = Local(ms);
    bool mark = false;
    if (hourly) {
      mark = shown.tm_hour % 3 == 0 && shown.tm_min == 0;
    } else if (range == HistoryRange::kWeek) {
      mark = shown.tm_hour == 0;
    } else {
      // The limit of 26 leaves out the 31st, which also passes the division test but lies one day
      // before the 1st.
      mark = shown.tm_hour == 0 && (shown.tm_mday - 1) % 5 == 0 && shown.tm_mday <= 26;
    }
    // A local hour that summer time skips comes out as the next one: once.
    if (mark && ms >= startMs && (ticks.empty() || ms > ticks.back().atMs)) {
      ticks.push_back({ms, LocalTimeText(ms, hourly ? "%H:%M" : dateFormat.c_str())});
    }
    if (hourly) {
      ++at.tm_hour;
    } else {
      ++at.tm_mday;
      at.tm_hour = 0;
    }
  }
  return ticks;
}

std::string LocalTimeText(std::int64_t timeMs, const char* format) {
  const std::tm local = Local(timeMs);
  char buf[128];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &local);
  // strftime returns 0 when the text does not fit and leaves buf unspecified; taking the length
  // from n then gives an empty string.
  return std::string(buf, n);
}

std::string Rfc3339Local(std::int64_t timeMs) {
  const std::tm local = Local(timeMs);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = buf;
  // Stays within 0 to 999 before 1970 too: for -1 ms the second is -1 and the fraction 999.
  const std::int64_t ms = timeMs - static_cast<std::int64_t>(Seconds(timeMs)) * 1000;
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(ms));
  text += frac;
  // %z gives +0100; RFC 3339 wants +01:00.
  const std::size_t n = std::strftime(buf, sizeof buf, "%z", &local);
  if (n == 5) return text + std::string(buf, 3) + ':' + std::string(buf + 3, 2);
  return text + std::string(buf, n);
}

}  // namespace mg
