// The history's timeline: the intervals on battery and critical worked out
// from the events (torn pairs, clipping, open ends), the time axis' marks,
// and local times as RFC 3339.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/history_test_support.h"
#include "shell/history_timeline.h"

namespace mg::test {
namespace {

// Feeds small event lists and fixed moments to HistoryIntervals, HistoryTicks and Rfc3339Local and
// compares the results as text. The interval cases are written in minutes, scaled to milliseconds
// for the call and turned back into minutes by Show. The tick and RFC 3339 tests depend on the
// process's time zone, so they hold a ScopedTimeZone while they call the code.
constexpr std::int64_t kMin = 60 * 1000;
constexpr auto kBattery = HistoryInterval::Kind::kOnBattery;
constexpr auto kCritical = HistoryInterval::Kind::kCritical;

// Minutes on a common origin keep the cases readable.
struct At {
  int minute;
  const char* event;
};

// Gives one piece per interval in the order received, so the comparison also checks the sorting.
// The division drops parts of a minute, which loses nothing here because the cases use whole
// minutes. Each piece ends in "; ", hence the trailing space in the expected strings.
std::string Show(const std::vector<HistoryInterval>& intervals) {
  std::string s;
  for (const HistoryInterval& i : intervals) {
    s += i.kind == kBattery ? "battery " : "critical ";
    s += std::to_string(i.fromMs / kMin) + ".." + std::to_string(i.toMs / kMin);
    s += i.open ? " open; " : "; ";
  }
  return s;
}

// What closes an interval decides its end. mains-returned and connection-lost close at their own
// time, but connected closes at the event before it: with a failure at 10, a shutdown request at
// 25 and connected at 600, the result is 10..25 and not 10..600.
TEST(HistoryIntervalsTest, PairsTornPairsClippingAndOpenEnds) {
  const struct Case {
    const char* name;
    std::vector<At> events;
    // In minutes, like the events. Intervals are cut to this span: 10..60 with a start of 50 gives
    // 50..60, and 90..150 with now at 100 gives 90..100.
    int rangeStart, now;
    const char* expected;
  } cases[] = {
      {"failure and return", {{10, "mains-failed"}, {20, "mains-returned"}}, 0, 100, "battery 10..20; "},
      {"critical inside an outage",
       {{10, "mains-failed"}, {15, "critical-began"}, {18, "critical-ended"}, {20, "mains-returned"}},
       0, 100, "battery 10..20; critical 15..18; "},
      {"still on battery runs to now", {{10, "mains-failed"}, {12, "battery-status"}}, 0, 100,
       "battery 10..100 open; "},
      {"began before the period starts at its start", {{10, "mains-failed"}, {60, "mains-returned"}}, 50,
       100, "battery 50..60; "},
      {"over before the period is not shown", {{10, "mains-failed"}, {20, "mains-returned"}}, 50, 100, ""},
      {"the link lost closes at that moment",
       {{10, "mains-failed"}, {11, "critical-began"}, {30, "connection-lost"}, {40, "connected"}}, 0, 100,
       "battery 10..30; critical 11..30; "},
      {"a restart closes at the last event before it",
       {{10, "mains-failed"}, {25, "shutdown-requested"}, {600, "connected"}}, 0, 1000,
       "battery 10..25; "},
      {"a restart right after the failure leaves a moment",
       {{10, "mains-failed"}, {600, "connected"}}, 0, 1000, "battery 10..10; "},
      {"a failure again after the restart is a new interval",
       {{10, "mains-failed"}, {20, "connected"}, {21, "mains-failed"}, {30, "mains-returned"}}, 0, 100,
       "battery 10..10; battery 21..30; "},
      {"a second begin keeps the first", {{10, "mains-failed"}, {12, "mains-failed"}, {20, "mains-returned"}},
       0, 100, "battery 10..20; "},
      {"an end without a begin is ignored", {{10, "mains-returned"}, {12, "critical-ended"}}, 0, 100, ""},
      {"two outages", {{10, "mains-failed"}, {20, "mains-returned"}, {30, "mains-failed"}, {35, "mains-returned"}},
       0, 100, "battery 10..20; battery 30..35; "},
      {"critical without an outage", {{10, "critical-began"}}, 0, 100, "critical 10..100 open; "},
      {"after now (a clock set back) is not shown", {{150, "mains-failed"}}, 0, 100, ""},
      {"an end after now is cut at now", {{90, "mains-failed"}, {150, "mains-returned"}}, 0, 100,
       "battery 90..100; "},
      {"sorted by beginning", {{5, "critical-began"}, {10, "mains-failed"}, {15, "mains-returned"}, {20, "critical-ended"}},
       0, 100, "critical 5..20; battery 10..15; "},
  };
  for (const Case& c : cases) {
    std::vector<HistoryEvent> events;
    for (const At& a : c.events) events.push_back({a.minute * kMin, a.event, ""});
    EXPECT_EQ(Show(HistoryIntervals(events, c.rangeStart * kMin, c.now * kMin)), c.expected) << c.name;
  }
}

TEST(HistoryTicksTest, MarksInLocalTimeForEachPeriod) {
  ScopedTimeZone zone;
  const std::int64_t hour = 60 * kMin;
  // 2026-12-17 00:00 UTC is 01:00 local (CET).
  const std::int64_t now = kWinterMidnightUtc + 10 * hour + 20 * kMin;  // 11:20 local
  const struct Case {
    HistoryRange range;
    // The first mark is the first one inside the period. The week begins on 10.12. at 11:20 local,
    // after that day's midnight, so its marks start with 11.12.
    std::int64_t start;
    std::vector<std::string> labels;
  } cases[] = {
      {HistoryRange::kDay, now - 24 * hour, {"12:00", "15:00", "18:00", "21:00", "00:00", "03:00", "06:00", "09:00"}},
      {HistoryRange::kWeek, now - 7 * 24 * hour, {"11.12.", "12.12.", "13.12.", "14.12.", "15.12.", "16.12.", "17.12."}},
      {HistoryRange::kMonth, now - 30 * 24 * hour, {"21.11.", "26.11.", "01.12.", "06.12.", "11.12.", "16.12."}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const auto& t : HistoryTicks(c.range, c.start, now, "%d.%m.")) {
      EXPECT_GE(t.atMs, c.start);
      EXPECT_LE(t.atMs, now);
      // The date format passed in is used for the week and the month only; the day's marks are
      // labelled with hours and minutes whatever that format is.
      EXPECT_EQ(LocalTimeText(t.atMs, c.range == HistoryRange::kDay ? "%H:%M" : "%d.%m."), t.label);
      labels.push_back(t.label);
    }
    EXPECT_EQ(labels, c.labels) << static_cast<int>(c.range);
  }
  // A day across the change to summer time (2026-03-29, 02:00 -> 03:00)
  // still marks local hours: the missing hour leaves one mark out.
  const std::int64_t spring = 1774742400000;  // 2026-03-29 00:00 UTC = 01:00 local
  std::vector<std::string> labels;
  // The span is 23:00 to 11:00 local. From 00:00 to 03:00 only two hours pass that night, so
  // adding a fixed three hours to midnight would land on 04:00 and shift the later marks too.
  for (const auto& t : HistoryTicks(HistoryRange::kDay, spring - 2 * hour, spring + 9 * hour, "%d.%m.")) {
    labels.push_back(t.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"00:00", "03:00", "06:00", "09:00"}));
}

// POSIX zone strings count hours west of UTC as positive, so EST5 gives -05:00 and IST-5:30 gives
// +05:30. The moment -1 needs rounding down: it is second -1 plus 999 ms, not second 0 minus 1 ms.
TEST(Rfc3339LocalTest, OffsetAndMilliseconds) {
  const struct Case {
    const char* tz;
    std::int64_t ms;
    const char* expected;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", kWinterMidnightUtc + 123, "2026-12-17T01:00:00.123+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kSummerMidnightUtc + 5, "2026-07-01T02:00:00.005+02:00"},
      {"UTC0", kWinterMidnightUtc + 999, "2026-12-17T00:00:00.999+00:00"},
      {"EST5", kWinterMidnightUtc, "2026-12-16T19:00:00.000-05:00"},
      {"IST-5:30", kWinterMidnightUtc, "2026-12-17T05:30:00.000+05:30"},
      {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
  };
  for (const Case& c : cases) {
    // Built anew in each pass, so the zone is put back before the next case sets its own.
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(Rfc3339Local(c.ms), c.expected) << c.tz;
  }
}

}  // namespace
}  // namespace mg::test
