// The critical alarm counted from the moment CD fell, on virtual time
// against the simulator: the UPS exchanges of the CD check do not delay the
// shutdown, a check that re-runs while CD stays low goes on counting, and a
// monitor restarted during the critical state counts from the stored edge
// (or ignores one that cannot be right).
#include <string>

#include "monitoring/critical_edge.h"
#include "monitoring_fixture.h"

namespace mg::test {
namespace {

class CriticalEdge : public MonitoringTest {
 protected:
  void SetUp() override {
    MonitoringTest::SetUp();
    // No shutdown after the alarm: the sequence ends at once, so the
    // moment the timer stops is the moment the alarm acted.
    ctx.settings.MonitorSettings.ShutDownOption = 0;
  }
  // Plays on until the alarm has acted; the pump time it did, or -1.
  std::int64_t ActedAt(std::int64_t limitMs = 10 * 60 * 1000) {
    if (!pump.RunUntil([&] { return !main.timCriticalAlarm.TimerEnabled(); }, limitMs)) return -1;
    return pump.NowMs();
  }
  // What the alarm's tick rule gives for the configured minutes: the
  // countdown C ms acts on tick C/1000 + 2.
  static std::int64_t ActingMs(int minutes) {
    const std::int64_t c = minutes == 0 ? 1000 : minutes * 60000LL;
    return (c / 1000 + 2) * 1000;
  }
  void Settle() { pump.RunFor(0); }
  std::string Edge() { return Stored(kCriticalSinceValue); }
  // The monitor dies: its timers and in-memory state go, the store stays.
  void Crash() {
    main.timCriticalAlarm.SetTimerEnabled(false);
    ctx.monitor = {};
  }
};

TEST_F(CriticalEdge, AlarmActsTheConfiguredTimeAfterTheEdgeWhateverTheCheckTook) {
  for (int minutes : {0, 1, 2}) {
    SCOPED_TRACE(minutes);
    ctx.monitor = {};
    ConnectToSim();
    ctx.settings.MonitorSettings.CriticalAlarmTime = minutes;
    const std::int64_t edge = pump.NowMs();
    const std::int64_t edgeWall = pump.WallClockMs();
    ups->SetCd(false);
    Settle();
    ASSERT_TRUE(main.timCriticalAlarm.TimerEnabled());
    EXPECT_GT(pump.NowMs() - edge, 100) << "the check talks to the UPS before it arms the alarm";
    EXPECT_EQ(Edge(), std::to_string(edgeWall));
    EXPECT_EQ(ActedAt() - edge, ActingMs(minutes));
    EXPECT_EQ(Edge(), "") << "no shutdown configured: the alarm is done with the edge";
    ups->SetCd(true);
    Settle();
    ups.reset();
  }
}

TEST_F(CriticalEdge, ChecksWhileCdStaysLowGoOnCountingAndCdBackStartsAfresh) {
  ConnectToSim();
  ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
  const std::int64_t first = pump.NowMs();
  ups->SetCd(false);
  Settle();
  pump.RunFor(20000);
  ups->SetCd(true);
  Settle();
  EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
  EXPECT_EQ(Edge(), "");

  pump.RunFor(5000);
  const std::int64_t edge = pump.NowMs();
  ups->SetCd(false);
  Settle();
  EXPECT_EQ(Edge(), std::to_string(pump.WallClockMs() - (pump.NowMs() - edge)));
  // Settings applied, or a start-up check: the same evaluation again, half
  // a minute into the countdown; neither that nor a change of the calendar
  // clock moves the moment the alarm acts.
  pump.RunFor(30000);
  CheckCriticalAlarmLine(ctx);
  pump.SetWallClock(pump.WallClockMs() + 24 * 3600 * 1000LL);
  EXPECT_EQ(ActedAt() - edge, ActingMs(1)) << "from the second fall, " << edge - first
                                            << " ms after the first";
}

TEST_F(CriticalEdge, RestartedMonitorCountsFromTheStoredEdge) {
  ctx.settings.MonitorSettings.ShutDownOption = 1;
  ConnectToSim();
  ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
  const std::int64_t edge = pump.NowMs();
  ups->SetCd(false);
  Settle();
  const std::string stored = Edge();
  ASSERT_NE(stored, "");

  struct Case {
    const char* what;
    std::int64_t diesAfterMs, downForMs;
    bool actsAtOnce;
  };
  // A monitor that keeps failing before the alarm acts: each restart
  // counts on from the stored edge, and the one that comes back after the
  // alarm time has passed acts at once.
  for (const Case& c : std::vector<Case>{
           {"down for a moment", 20000, 500, false},
           {"down again", 10000, 3000, false},
           {"back after the alarm time had passed", 10000, 40000, true},
       }) {
    SCOPED_TRACE(c.what);
    pump.RunFor(c.diesAfterMs);
    ASSERT_TRUE(shutdown.calls.empty());
    Crash();
    pump.AdvanceClock(c.downForMs);
    const std::int64_t restart = pump.NowMs();
    CheckCriticalAlarmLine(ctx);  // the start-up check, CD still low
    EXPECT_EQ(Edge(), stored);
    if (!c.actsAtOnce) continue;
    ASSERT_TRUE(pump.RunUntil([&] { return !shutdown.calls.empty(); }, 10000));
    EXPECT_LT(pump.NowMs() - restart, 5000) << "the check, the sequence's pause, nothing more";
  }
  EXPECT_GT(pump.NowMs() - edge, ActingMs(1));
  ASSERT_EQ(shutdown.calls.size(), 1u);
  EXPECT_EQ(Edge(), "") << "the system took the shutdown: the edge has served";
}

TEST_F(CriticalEdge, RestartDuringTheCountdownActsOnTheOriginalTick) {
  struct Case {
    int minutes;
    std::int64_t diesAfterMs, downForMs;
  };
  // The second restart comes after the countdown went below zero but
  // before the tick that acts on it: that tick, not at once.
  for (const Case& c : std::vector<Case>{{1, 30000, 1700}, {0, 0, 1500}}) {
    SCOPED_TRACE(c.minutes);
    ctx.monitor = {};
    ConnectToSim();
    ctx.settings.MonitorSettings.CriticalAlarmTime = c.minutes;
    const std::int64_t edge = pump.NowMs();
    ups->SetCd(false);
    Settle();
    pump.RunFor(c.diesAfterMs);
    Crash();
    pump.AdvanceClock(c.downForMs);
    CheckCriticalAlarmLine(ctx);
    EXPECT_EQ(ActedAt() - edge, ActingMs(c.minutes));
    ups->SetCd(true);
    Settle();
    ups.reset();
  }
}

TEST_F(CriticalEdge, StoredEdgeThatCannotBeRightIsIgnored) {
  struct Case {
    const char* what;
    std::int64_t offsetMs;  // from now; 0: the text below instead
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {"in the future: the clock was set back", 10 * 60 * 1000, nullptr},
           {"hours old: the clock was set forward", -3 * 3600 * 1000, nullptr},
           {"not a time", 0, "12.05.2026 10:00"},
       }) {
    SCOPED_TRACE(c.what);
    ctx.monitor = {};
    ConnectToSim();
    ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
    const std::string bad = c.text ? c.text : std::to_string(pump.WallClockMs() + c.offsetMs);
    SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, kCriticalSinceValue, kRegSz,
                      StoreValue{bad});
    const std::int64_t start = pump.NowMs();
    const std::int64_t startWall = pump.WallClockMs();
    ups->SetCd(false);
    Settle();
    EXPECT_EQ(Edge(), std::to_string(startWall)) << "counted from what this process saw";
    EXPECT_EQ(ActedAt() - start, ActingMs(1));
    ups->SetCd(true);
    Settle();
    ups.reset();
  }
}

}  // namespace
}  // namespace mg::test
