// The event history end to end: the real monitor against the simulator as
// its network serial server rehearses an outage, and the real
// `mainsguardctl history --json` lists it, each event in order and within
// two seconds of the moment the simulator's line moved. The JSON is read
// by Python's own parser.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/nut_monitor_rig.h"

namespace mg {
namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each object of the array as "<event> <Unix time in ms>", from the RFC 3339
// time with its offset; the script fails on anything that is not such an
// array.
constexpr const char* kReadJson =
    "import json, sys, datetime\n"
    "rows = json.load(sys.stdin)\n"
    "assert isinstance(rows, list)\n"
    "for r in rows:\n"
    "    assert sorted(r) == ['detail', 'event', 'time'], r\n"
    "    t = datetime.datetime.fromisoformat(r['time'])\n"
    "    assert t.utcoffset() is not None, r\n"
    "    print(r['event'], round(t.timestamp() * 1000))\n";

class HistoryE2E : public MonitorE2E {};

TEST_F(HistoryE2E, ARehearsedOutageIsListedInOrderAtTheSimulatorsTimes) {
  // A minute's critical alarm: the UPS recovers before it runs out.
  Store("txtCriticalAlarmTime", "1");
  ASSERT_TRUE(monitor.Start(MG_CTL_PATH, {"--root", root(), "monitor"}, Env()));
  ASSERT_TRUE(monitor.WaitForErr("connected to the UPS on ", 20000)) << monitor.SeenErr();

  struct Step {
    const char* command;             // to the simulator's console
    std::vector<const char*> logged;  // what the monitor says then, in order
    std::vector<const char*> events;  // the history's rows of it
  };
  const Step steps[] = {
      {"mains off", {"mains failed"}, {"mains-failed"}},
      {"critical on",
       {"critical state of the UPS began", "shutdown countdown started"},
       {"critical-began", "countdown-started"}},
      {"critical off", {"critical state of the UPS ended"}, {"critical-ended"}},
      {"mains on", {"mains returned"}, {"mains-returned"}},
  };
  std::vector<std::pair<std::string, std::int64_t>> expected;
  for (const Step& s : steps) {
    const std::size_t from = monitor.SeenErr().size();
    const std::int64_t at = NowMs();
    ASSERT_TRUE(Line(s.command));
    for (const char* line : s.logged)
      ASSERT_TRUE(monitor.WaitForErr(line, 15000, from)) << s.command << "\n" << monitor.SeenErr();
    for (const char* event : s.events) expected.emplace_back(event, at);
  }

  ChildProcess list;
  list.CaptureErr();
  list.NullInput();
  ASSERT_TRUE(list.Start("/bin/sh", {"-c", "'" + std::string(MG_CTL_PATH) + "' --root '" + root() +
                                              "' history --json | python3 -c \"$0\"",
                                     kReadJson},
                         Env()));
  ASSERT_EQ(list.Wait(30000), 0) << list.Seen() << list.SeenErr();

  std::vector<std::pair<std::string, std::int64_t>> rows;
  std::istringstream in(list.Seen());
  std::string event;
  std::int64_t ms = 0;
  while (in >> event >> ms) rows.emplace_back(event, ms);
  ASSERT_FALSE(rows.empty()) << list.SeenErr();
  // The first run ("status") and the monitor's start connected first.
  EXPECT_EQ(rows.front().first, "connected");
  std::erase_if(rows, [](const auto& r) { return r.first == "connected" || r.first == "battery-status"; });
  ASSERT_EQ(rows.size(), expected.size()) << list.Seen();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, expected[i].first) << i;
    EXPECT_LE(std::llabs(rows[i].second - expected[i].second), 2000) << rows[i].first;
  }
}

}  // namespace
}  // namespace mg
