// Two runs of the program in one process, on one clock: what the monitoring
// of one keeps (notices given, the moment CD fell, a shutdown the system
// took) is its own, and the other goes on exactly as if it ran alone.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "monitoring/critical_edge.h"
#include "monitoring/shutdown_sequence.h"
#include "monitoring_fixture.h"

namespace mg::test {
namespace {

// A second session beside the fixture's: its own front end, window models
// and port (no UPS on it), the same clock and language table.
struct OtherSession {
  OtherSession(VirtualPump& pump, LanguageStrings& strings)
      : link(pump), session(Platform(pump, strings)) {}
  SessionPlatform Platform(VirtualPump& pump, LanguageStrings& strings) {
    front.system.programDirectory = "/prog";
    return front.Platform(pump, link, strings);
  }
  FakeFrontEnd front;
  LoopbackSerial link;
  Session session;
  AppContext& ctx = session.Context();
  frmMain& main = session.MainWindow();
};

class TwoSessions : public MonitoringTest {
 protected:
  void SetUp() override {
    MonitoringTest::SetUp();
    ConnectToSim();
    other = std::make_unique<OtherSession>(pump, strings);
    other->ctx.settings = ctx.settings;  // the same settings: only the state differs
  }
  void TearDown() override {
    other.reset();
    MonitoringTest::TearDown();
  }
  int Count(const std::vector<std::string>& texts, const std::string& text) const {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }

  std::unique_ptr<OtherSession> other;
};

TEST_F(TwoSessions, NoticesAndTheCriticalEdgeOfOneDoNotShowOnTheOther) {
  ups->SetCts(false);
  ASSERT_TRUE(pump.RunUntil([&] { return Count(messages, S(703)) == 1; }, 10000));
  EXPECT_EQ(ctx.monitor.notificationCount, 1);
  EXPECT_EQ(other->ctx.monitor.notificationCount, 0);
  EXPECT_FALSE(other->main.timFirstNotification.TimerEnabled());

  const std::int64_t edge = pump.NowMs();
  ups->SetCd(false);
  pump.RunFor(0);
  ASSERT_TRUE(main.timCriticalAlarm.TimerEnabled());
  EXPECT_TRUE(ctx.monitor.edge.known);
  EXPECT_FALSE(other->ctx.monitor.edge.known);
  EXPECT_FALSE(other->ctx.monitor.edge.noted);
  EXPECT_EQ(other->ctx.monitor.criticalAlarmCountdown, 0);

  // Half a minute on, the other session's line falls: its alarm counts the
  // whole minute from its own edge, not from the first session's.
  pump.RunFor(edge + 30000 - pump.NowMs());
  other->link.SetCd(false);
  NoteCdFell(other->ctx);
  ArmCriticalAlarm(other->ctx, other->main);
  EXPECT_EQ(other->ctx.monitor.criticalAlarmCountdown, 60000);
  EXPECT_LT(ctx.monitor.criticalAlarmCountdown, 40000);
}

// The other session's alarm acts while the first one's sequence pauses
// before its request, and again once the system has taken that request:
// neither a sequence under way nor a shutdown taken in one session holds
// back the other's.
TEST_F(TwoSessions, AShutdownUnderWayOrTakenInOneDoesNotHoldBackTheOthers) {
  ups->SetCd(false);
  pump.RunFor(0);
  ASSERT_TRUE(main.timCriticalAlarm.TimerEnabled());
  other->link.SetCd(false);
  NoteCdFell(other->ctx);
  ArmCriticalAlarm(other->ctx, other->main);

  ASSERT_TRUE(pump.RunUntil(
      [&] { return !shutdown.calls.empty() && !other->front.shutdown.calls.empty(); }, 70000));
  EXPECT_TRUE(ctx.monitor.shutdownAccepted);
  EXPECT_TRUE(other->ctx.monitor.shutdownAccepted);
  EXPECT_EQ(Count(other->front.messages, S(702)), 1);

  // A second critical state of the other session: its shutdown was taken,
  // so no second sequence; the first session's flag has no say in it.
  ctx.monitor.shutdownAccepted = false;
  other->front.shutdown.calls.clear();
  RunShutdownSequence(other->ctx);
  EXPECT_TRUE(other->front.shutdown.calls.empty());
  EXPECT_EQ(shutdown.calls.size(), 1u);
}

}  // namespace
}  // namespace mg::test
