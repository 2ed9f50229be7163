// The battery status and reset request queries against the simulator: what
// the first connection sends by firmware, what is shown and stored, the
// reset button, and the ten-hour poll.
#include "monitoring_fixture.h"
#include "monitoring/battery_status.h"

namespace mg::test {
namespace {

class BatteryStatus : public MonitoringTest {};

struct FirmwareCase {
  const char* firmware;
  std::vector<std::string> tail;  // the commands after "@#", "#READ"/"#", "@swrd"
};

TEST_F(BatteryStatus, FirstConnectionQueriesWhatTheFirmwareKnows) {
  for (const FirmwareCase& c : std::vector<FirmwareCase>{
           {"02.07", {"@swrd", "#BCR?", "#RHDM"}},
           {"02.05", {"@swrd", "#BCR?"}},
           {"01.90", {"@swrd"}},
       }) {
    SCOPED_TRACE(c.firmware);
    // Each firmware meets the program as at its first connection.
    ctx.link.connectedOnce = 0;
    main.txtFirmware_Version.SetText("");
    sim::UpsConfig config;
    config.firmware = c.firmware;
    StartSim(config);
    ASSERT_TRUE(ConnectUps(ctx, false));
    const auto sent = SimCommands();
    ASSERT_GE(sent.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(sent.end() - c.tail.size(), sent.end()), c.tail);
    ups.reset();
    link.Close();
  }
}

struct StatCase {
  int stat;
  bool show;
  std::vector<std::string> shown;
};

TEST_F(BatteryStatus, StatusIsStoredAlwaysAndShownOnlyWhenAskedAndNotZero) {
  ConnectToSim();
  for (const StatCase& c : std::vector<StatCase>{
           {0, true, {}},
           {1, true, {S(708) + " " + S(709)}},
           {2, true, {S(710) + " " + S(709)}},
           {7, true, {S(711) + " " + S(709)}},
           {1, false, {}},
       }) {
    SCOPED_TRACE(c.stat);
    messages.clear();
    ups->Device().SetValue("STAT", c.stat);
    ups->Device().SetValue("CMIN", 12);
    EXPECT_EQ(ReadBatteryStatus(ctx, c.show), kQueryEvaluated);
    EXPECT_EQ(messages, c.shown);
    EXPECT_EQ(Stored("upsBatterySTAT"), std::to_string(c.stat));
    EXPECT_EQ(Stored("upsBatteryCMIN"), "12");
    EXPECT_EQ(Panel(kPanelStatusText), S(1107));
  }
}

struct RbsCase {
  int rbs;
  std::vector<std::string> shown;
  bool buttonVisible;
};

TEST_F(BatteryStatus, ResetRequestDrivesTheButtonAndItsMessage) {
  ConnectToSim();
  for (const RbsCase& c : std::vector<RbsCase>{
           {2, {S(712) + " " + S(709)}, true},
           {1, {S(713)}, true},
           {0, {}, false},
       }) {
    SCOPED_TRACE(c.rbs);
    messages.clear();
    ups->Device().SetValue("RBS", c.rbs);
    EXPECT_EQ(ReadResetBatteryStatus(ctx, true), kQueryEvaluated);
    EXPECT_EQ(messages, c.shown);
    EXPECT_EQ(main.cmdResetBatteryStatus.Visible(), c.buttonVisible);
    EXPECT_EQ(Stored("upsResetBatteryStatus"), std::to_string(c.rbs));
  }
}

TEST_F(BatteryStatus, GatesAndUnansweredQueriesLeaveEverythingAsItWas) {
  ConnectToSim("02.05");
  registry = MemoryRegistry{};
  main.cmdResetBatteryStatus.SetVisible(true);
  main.stbStatusBar.SetPanelText(kPanelStatusText, "before");
  EXPECT_EQ(ReadResetBatteryStatus(ctx, true), kQueryGateClosed);
  EXPECT_EQ(Panel(kPanelStatusText), "before");
  EXPECT_TRUE(main.cmdResetBatteryStatus.Visible());

  ups->Device().Config().silentAfter = 0;  // answers nothing more
  EXPECT_EQ(ReadBatteryStatus(ctx, true), kQueryUnanswered);
  EXPECT_EQ(Stored("upsBatterySTAT"), std::string(kNotFound));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Panel(kPanelStatusText), S(1107));

  // Another exchange is running: the query gives way at once.
  const auto before = SimCommands().size();
  ctx.link.commandsInProgress = 1;
  EXPECT_EQ(ReadBatteryStatus(ctx, true), kQueryUnanswered);
  ctx.link.commandsInProgress = 0;
  EXPECT_EQ(SimCommands().size(), before);
}

TEST_F(BatteryStatus, ResetButtonSendsTheResetAndReadsTheRequestAgain) {
  ConnectToSim();
  ups->Device().SetValue("RBS", 2);
  ASSERT_EQ(ReadResetBatteryStatus(ctx, false), kQueryEvaluated);
  ASSERT_TRUE(main.cmdResetBatteryStatus.Visible());

  main.cmdResetBatteryStatus.Click();
  const auto sent = SimCommands();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "#RBS=OFF");
  EXPECT_EQ(sent.back(), "#RHDM");
  EXPECT_FALSE(main.cmdResetBatteryStatus.Visible());  // the simulator cleared RBS
  EXPECT_TRUE(main.cmdResetBatteryStatus.Enabled());

  // During a configuration write the reset is refused and nothing is sent.
  ups->Device().SetValue("RBS", 2);
  main.cmdResetBatteryStatus.SetVisible(true);
  const auto count = SimCommands().size();
  ctx.link.commandsInProgress = 1;
  main.cmdResetBatteryStatus.Click();
  ctx.link.commandsInProgress = 0;
  EXPECT_EQ(SimCommands().size(), count);
  EXPECT_TRUE(main.cmdResetBatteryStatus.Enabled());
}

TEST_F(BatteryStatus, PollRunsEvery640TicksWhileBothLinesAreHigh) {
  ConnectToSim();
  auto queries = [&] {
    int n = 0;
    for (const auto& c : SimCommands()) n += (c == "#BCR?" || c == "#RHDM");
    return n;
  };
  const int start = queries();
  pump.RunFor(639 * 60000LL);
  EXPECT_EQ(queries(), start);
  pump.RunFor(60000);
  EXPECT_EQ(queries(), start + 2);
  EXPECT_EQ(ctx.monitor.batteryPollTicks, 0);

  // A low line at the 640th tick: no query, counting starts again.
  ups->SetCts(false);
  pump.RunFor(640 * 60000LL);
  EXPECT_EQ(queries(), start + 2);
  EXPECT_EQ(ctx.monitor.batteryPollTicks, 0);
  ups->SetCts(true);

  // An unanswered query: the next tick, one minute later, polls again.
  ups->Device().Config().silentAfter = 0;
  pump.RunFor(640 * 60000LL);
  EXPECT_EQ(ctx.monitor.batteryPollTicks, kBatteryPollThreshold);
  pump.RunFor(60000);
  EXPECT_EQ(ctx.monitor.batteryPollTicks, kBatteryPollThreshold);

  // Monitoring off: the count stays at 0.
  ctx.settings.upsMonitoring = false;
  pump.RunFor(60000);
  EXPECT_EQ(ctx.monitor.batteryPollTicks, 0);
}

}  // namespace
}  // namespace mg::test
