// The running monitor as the network server's source, on virtual time
// against the simulator: what a NUT client reads follows the lines at once
// (before the evaluation talks to the UPS), turns stale when the UPS stops
// answering, shows the identity and battery status the program read, and
// carries FSD from the shutdown sequence until the secondaries have gone.
#include "monitoring/monitoring_fixture.h"
#include "monitoring/notification_timers.h"
#include "monitoring/shutdown_sequence.h"
#include "net/nut_service.h"
#include "net/nut_status_feed.h"

namespace mg::test {
namespace {

class NutStatusFeed : public MonitoringTest {
 protected:
  void SetUp() override {
    MonitoringTest::SetUp();
    nut::ServiceOptions o;
    o.engine.users = {{"mon", "pw", nut::Right::kSecondary}};
    o.hostSyncMs = 15000;
    service = std::make_unique<nut::Service>(o);
    client = service->GetEngine().Open("192.0.2.1");
  }
  void TearDown() override {
    if (detach) detach();
    MonitoringTest::TearDown();
  }
  void Attach() { detach = nut::AttachNutStatusFeed(ctx, *service); }
  std::string Ask(const std::string& line) { return service->GetEngine().Handle(client, line).text; }
  std::string Status() { return Ask("GET VAR mainsguard ups.status"); }
  void Settle() { pump.RunFor(0); }

  std::unique_ptr<nut::Service> service;
  std::function<void()> detach;
  int client = 0;
};

std::string Var(const std::string& value) { return "VAR mainsguard ups.status \"" + value + "\"\n"; }

TEST_F(NutStatusFeed, StatusFollowsEveryLineChange) {
  ConnectToSim();
  Attach();
  struct Step {
    bool cts, cd;
    const char* status;
  };
  const Step steps[] = {{true, true, "OL"},  {false, true, "OB"}, {false, false, "OB LB"},
                        {true, false, "OL LB"}, {true, true, "OL"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.status);
    ups->SetCts(s.cts);
    ups->SetCd(s.cd);
    Settle();
    EXPECT_EQ(Status(), Var(s.status));
  }
}

TEST_F(NutStatusFeed, CriticalLineIsServedWhileTheEvaluationStillWaitsOnTheUps) {
  ConnectToSim();
  Attach();
  // A client's query in the middle of the evaluation's reconnect (its
  // commands go out at 30 ms a character).
  std::string during;
  bool alarmArmedDuring = true;
  int timer = 0;
  timer = pump.StartTimer(10, [&] {
    during = Status();
    alarmArmedDuring = main.timCriticalAlarm.TimerEnabled();
    pump.StopTimer(timer);
  });
  ups->SetCts(false);
  ups->SetCd(false);
  ASSERT_TRUE(pump.RunUntil([&] { return main.timCriticalAlarm.TimerEnabled(); }, 30000));
  EXPECT_EQ(during, Var("OB LB"));
  EXPECT_FALSE(alarmArmedDuring) << "the query was answered while the evaluation was still waiting";
  EXPECT_EQ(Status(), Var("OB LB"));
}

TEST_F(NutStatusFeed, SilentUpsMakesTheDataStaleUntilItAnswersAgain) {
  nut::ServiceOptions fresh;
  EXPECT_EQ(nut::Service(fresh).Status().Snapshot().stale, true) << "nothing known before the feed";
  ConnectToSim();
  Attach();
  EXPECT_EQ(Status(), Var("OL"));
  ups->Device().Config().replyFaults.push_back({sim::ReplyFault::Kind::Silent, "", 0, -1});
  ups->SetCd(false);  // the evaluation reconnects: no answer
  pump.RunFor(30000);
  EXPECT_EQ(Status(), "ERR DATA-STALE\n");
  EXPECT_EQ(Ask("LIST VAR mainsguard"), "ERR DATA-STALE\n");
  ups->Device().Config().replyFaults.clear();
  ups->SetCd(true);
  pump.RunFor(30000);
  EXPECT_EQ(Status(), Var("OL"));
}

TEST_F(NutStatusFeed, IdentityConfigurationAndBatteryStatusAreServed) {
  sim::UpsConfig config;
  config.firmware = "02.07";
  config.date = "05.11.23";
  config.values = {{"STAT", 2}, {"CMIN", 17}, {"CMAX", 93}, {"RBS", 0}};
  StartSim(config);
  // The settings this program keeps for the UPS, as loaded into the window.
  main.chkSDT.SetValue(1);
  main.txtSDTMin.SetText("2");
  main.txtSDTSec.SetText("30");
  ShowPowerFailLevel(main.optPowerFailLevel[0], main.optPowerFailLevel[1], kPowerFailLevelHigh);
  main.txtLCS.SetText("1200");
  Attach();
  EXPECT_EQ(Status(), "ERR DATA-STALE\n") << "not connected yet";
  ASSERT_TRUE(ConnectUps(ctx, false));  // identifies and reads the battery status
  const std::string all = Ask("LIST VAR mainsguard");
  for (const char* line :
       {"VAR mainsguard ups.status \"OL RB\"\n", "VAR mainsguard ups.firmware \"USV 02.07\"\n",
        "VAR mainsguard mainsguard.firmware.date \"05.11.23\"\n",
        "VAR mainsguard ups.delay.shutdown \"150\"\n", "VAR mainsguard input.transfer.low \"215\"\n",
        "VAR mainsguard battery.charger.current \"1.20\"\n",
        "VAR mainsguard mainsguard.battery.status \"2\"\n", "VAR mainsguard mainsguard.battery.cmin \"17\"\n",
        "VAR mainsguard mainsguard.battery.cmax \"93\"\n", "VAR mainsguard mainsguard.battery.reset \"0\"\n"}) {
    EXPECT_NE(all.find(line), std::string::npos) << line << "in:\n" << all;
  }
  // The values sent to the UPS in this run win over the stored ones.
  params.LCS = "500";
  params.SDT = kSdtOff;
  params.PFL = kPowerFailLevelLow;
  CallHook(ctx.hooks.upsStatusChanged, "upsStatusChanged");
  const std::string after = Ask("LIST VAR mainsguard");
  EXPECT_NE(after.find("battery.charger.current \"0.50\""), std::string::npos) << after;
  EXPECT_EQ(after.find("ups.delay.shutdown"), std::string::npos) << after;
}

TEST_F(NutStatusFeed, OldFirmwareServesNoBatteryStatusFromTheStore) {
  SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, "upsBatterySTAT", kRegSz, StoreValue{"2"});
  ConnectToSim("01.50");
  Attach();
  const std::string all = Ask("LIST VAR mainsguard");
  EXPECT_EQ(all.find("mainsguard.battery"), std::string::npos) << all;
  EXPECT_EQ(Status(), Var("OL"));
}

TEST_F(NutStatusFeed, ShutdownSequenceSetsFsdAndGoesOnWhenTheSecondaryHasLoggedOut) {
  ConnectToSim();
  Attach();
  nut::AttachNutServer(ctx, *service);
  for (const char* l : {"USERNAME mon", "PASSWORD pw", "LOGIN mainsguard"}) ASSERT_EQ(Ask(l), "OK\n");
  ups->SetCts(false);
  ups->SetCd(false);
  Settle();
  EXPECT_EQ(Status(), Var("OB LB"));
  // The secondary polls every second; FSD makes it log out two polls later.
  int fsdPolls = 0;
  bool shutdownBeforeLogout = false;
  pump.StartTimer(1000, [&] {
    if (!service->GetEngine().LoggedIn(client)) return;
    if (Status() != Var("FSD OB LB")) return;
    // The record is written before the wait; the request comes after it.
    EXPECT_NE(Stored("ups_last_shutdown"), std::string(kNotFound));
    shutdownBeforeLogout = shutdownBeforeLogout || !shutdown.calls.empty();
    if (++fsdPolls == 2) {
      Ask("LOGOUT");
      service->GetEngine().Close(client);  // what the server does after LOGOUT
    }
  });
  ASSERT_TRUE(pump.RunUntil([&] { return !shutdown.calls.empty(); }, 5 * 60 * 1000));
  EXPECT_EQ(fsdPolls, 2);
  EXPECT_FALSE(shutdownBeforeLogout);
  EXPECT_EQ(shutdown.calls[0].mode, kShutdownPlain);
}

TEST_F(NutStatusFeed, DetachLeavesTheStatusAlone) {
  ConnectToSim();
  Attach();
  detach();
  detach = nullptr;
  ups->SetCts(false);
  Settle();
  EXPECT_EQ(Status(), Var("OL"));
}

}  // namespace
}  // namespace mg::test
