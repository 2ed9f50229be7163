// mainsguardctl history: what a monitored outage left in the store, as
// text and as JSON, from a day on; an empty history, a bad day and a store
// that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/linux/sqlite_history.h"
#include "tests/ctl/ctl_rig.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

using CtlHistory = CtlRigTest;

// The event names of the JSON array, in order, each object checked for
// its form: an RFC 3339 time with its offset, a known event, a detail.
std::vector<std::string> JsonEvents(const std::string& json) {
  static const std::regex object(
      R"re(\{"time": "(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)", "event": "([a-z-]+)", "detail": "((?:[^"\\]|\\.)*)"\})re");
  std::vector<std::string> events;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), object); it != std::sregex_iterator(); ++it)
    events.push_back((*it)[2]);
  return events;
}

TEST_F(CtlHistory, AMonitoredOutageIsListedOldestFirstAsTextAndJson) {
  machine.link.SetModemLines(true);
  StartSim();
  ASSERT_EQ(Run({"status"}).code, 0);  // the first run stores the first-run settings
  // A critical alarm of a minute: the countdown starts, the UPS recovers first.
  StoreCriticalAlarmSettings(temp.Path(), {{"txtCriticalAlarmTime", "1"}});
  using Line = sim::SimulatedUps::Line;
  const std::int64_t t0 = machine.pump.NowMs();
  machine.ups->ScheduleLine(t0 + 10000, Line::Cts, false);  // mains off
  machine.ups->ScheduleLine(t0 + 20000, Line::Cd, false);   // critical on
  machine.ups->ScheduleLine(t0 + 25000, Line::Cd, true);    // critical off
  machine.ups->ScheduleLine(t0 + 30000, Line::Cts, true);   // mains on
  machine.interruptsAtMs = {40000};
  const CtlRun monitor = Run({"monitor"});
  ASSERT_EQ(monitor.code, 0) << monitor.err;

  const CtlRun json = Run({"history", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out.front(), '[');
  const std::vector<std::string> outage{"mains-failed", "critical-began", "countdown-started", "critical-ended",
                                        "mains-returned"};
  std::vector<std::string> events = JsonEvents(json.out);
  ASSERT_FALSE(events.empty()) << json.out;
  EXPECT_EQ(events.front(), "connected");
  std::erase_if(events, [&](const std::string& e) { return std::find(outage.begin(), outage.end(), e) == outage.end(); });
  EXPECT_EQ(events, outage) << json.out;

  // The text: one line each, local time first; the same events.
  const CtlRun text = Run({"history"});
  ASSERT_EQ(text.code, 0) << text.err;
  static const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  [a-z-]+( +.*)?)");
  std::istringstream lines(text.out);
  std::size_t count = 0;
  for (std::string l; std::getline(lines, l); ++count) EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_EQ(count, JsonEvents(json.out).size());
  EXPECT_NE(text.out.find("  countdown-started   shutdown at "), std::string::npos) << text.out;

  // From the day of the last event on: all of them (they are of one day);
  // from the day after: nothing.
  std::vector<HistoryEvent> rows;
  std::string error;
  ASSERT_TRUE(SqliteHistory(root()).Read(0, &rows, &error)) << error;
  const auto day = [](std::int64_t ms) {
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text);
  };
  ASSERT_EQ(day(rows.front().timeMs), day(rows.back().timeMs));
  EXPECT_EQ(Run({"history", "--since", day(rows.back().timeMs), "--json"}).out, json.out);
  const CtlRun later = Run({"history", "--since", day(rows.back().timeMs + 24 * 3600 * 1000), "--json"});
  EXPECT_EQ(later.code, 0) << later.err;
  EXPECT_EQ(later.out, "[]\n");
}

TEST_F(CtlHistory, NoHistoryYetIsAnEmptyListAndNeedsNoUps) {
  const CtlRun text = Run({"history"});
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out, "");
  const CtlRun json = Run({"history", "--json"});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_FALSE(fs::exists(temp.Path() / "registry.sqlite"));  // nothing was opened or made
}

TEST_F(CtlHistory, DetailsAreProperJsonStrings) {
  std::string error;
  {
    SqliteHistory history(root());
    ASSERT_TRUE(history.Append({1'800'000'000'000, "program-run", "C:\\a \"b\"\n\t\x01: exit status 3"}, &error))
        << error;
  }
  const CtlRun json = Run({"history", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NE(json.out.find(R"("detail": "C:\\a \"b\"\u000a\u0009\u0001: exit status 3")"), std::string::npos)
      << json.out;
}

TEST_F(CtlHistory, ABadDayIsAUsageErrorAndAnUnreadableStoreAFailure) {
  for (const char* bad : {"2026-13-01", "2026-02-30", "17.12.2026", "2026-1-1", "yesterday"}) {
    SCOPED_TRACE(bad);
    const CtlRun r = Run({"history", "--since", bad});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--since wants a day as YYYY-MM-DD, not '" + std::string(bad) + "'"), std::string::npos)
        << r.err;
  }
  EXPECT_EQ(Run({"history", "--since"}).code, 2);
  EXPECT_EQ(Run({"history", "--all"}).code, 2);

  std::ofstream(temp.Path() / "registry.sqlite") << std::string(4096, 'x');
  const CtlRun r = Run({"history"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("mainsguardctl: error: the event history in " + (temp.Path() / "registry.sqlite").string() +
                       " cannot be"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace mg::test
