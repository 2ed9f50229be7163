// Line monitoring on virtual time against the simulator: when notices come,
// when the critical alarm acts, what calls them off, the missing-UPS rule,
// input blocking, and lines that flap or do not exist.
#include <climits>

#include "monitoring/notification_timers.h"
#include "monitoring/shutdown_sequence.h"
#include "monitoring_fixture.h"

namespace mg::test {
namespace {

class LineMonitor : public MonitoringTest {
 protected:
  // Runs whole seconds until the predicate holds; the tick (1-based, counted
  // from now) on which it first held, or 0 when it did not within limit.
  int TickWhen(const std::function<bool()>& pred, int limit) {
    for (int tick = 1; tick <= limit; ++tick) {
      pump.RunFor(1000);
      if (pred()) return tick;
    }
    return 0;
  }
  void Settle() { pump.RunFor(0); }
  int Count(const std::string& text) const {
    return static_cast<int>(std::count(messages.begin(), messages.end(), text));
  }
};

struct FirstNoticeCase {
  int firstFailure;
  int expectedTick;
};

TEST_F(LineMonitor, FirstNoticeComesOnTickTAndRepeatsEverySubsequentTime) {
  for (const FirstNoticeCase& c : std::vector<FirstNoticeCase>{{0, 1}, {1, 1}, {5, 5}}) {
    SCOPED_TRACE(c.firstFailure);
    ctx.monitor = {};
    ConnectToSim();
    ctx.settings.MonitorSettings.FirstFailureTime = c.firstFailure;
    ctx.settings.MonitorSettings.SubsequentFailureTime = 60;
    ups->SetCts(false);
    Settle();
    EXPECT_EQ(TickWhen([&] { return Count(S(703)) == 1; }, 100), c.expectedTick);
    EXPECT_EQ(ctx.monitor.notificationCount, 1);
    EXPECT_EQ(TickWhen([&] { return Count(S(704)) == 1; }, 100), 60);
    EXPECT_EQ(TickWhen([&] { return Count(S(704)) == 2; }, 100), 60);
    ups->SetCts(true);
    Settle();
    EXPECT_EQ(messages.back(), S(706));
    EXPECT_EQ(ctx.monitor.notificationCount, 0);
    EXPECT_FALSE(main.timFirstNotification.TimerEnabled());
    EXPECT_FALSE(main.timSubsequentNotification.TimerEnabled());
    ups.reset();
  }
}

TEST_F(LineMonitor, RepeatedNoticeEverySecondWhenItsTimeIsZero) {
  ConnectToSim();
  ctx.settings.MonitorSettings.FirstFailureTime = 1;
  ctx.settings.MonitorSettings.SubsequentFailureTime = 0;
  ups->SetCts(false);
  Settle();
  pump.RunFor(5000);
  EXPECT_EQ(Count(S(703)), 1);
  EXPECT_EQ(Count(S(704)), 4);
}

TEST_F(LineMonitor, PowerBackBeforeTheFirstNoticeSaysNothing) {
  ConnectToSim();
  ups->SetCts(false);
  Settle();
  pump.RunFor(3000);
  // A second low report restarts the countdown from the full time.
  ups->SetCts(true);
  ups->SetCts(false);
  Settle();
  EXPECT_EQ(TickWhen([&] { return Count(S(703)) == 1; }, 10), 5);
  messages.clear();
  ctx.monitor.notificationCount = 0;  // as if the notice had not been given
  ups->SetCts(true);
  Settle();
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(main.timSubsequentNotification.TimerEnabled());
}

TEST_F(LineMonitor, NotificationsOffOrNotMonitoringStopsTheTimers) {
  ConnectToSim();
  ups->SetCts(false);
  Settle();
  ASSERT_TRUE(main.timFirstNotification.TimerEnabled());
  ctx.settings.MonitorSettings.EnableNotifications = 0;
  CheckPowerFailLine(ctx);
  EXPECT_FALSE(main.timFirstNotification.TimerEnabled());
  pump.RunFor(10000);
  EXPECT_TRUE(messages.empty());
}

struct AlarmCase {
  int minutes;
  int actingTick;  // C / 1000 + 2
};

TEST_F(LineMonitor, CriticalAlarmActsOnTickCOver1000PlusTwo) {
  for (const AlarmCase& c : std::vector<AlarmCase>{{0, 3}, {1, 62}}) {
    SCOPED_TRACE(c.minutes);
    ctx.monitor = {};
    shutdown.calls.clear();
    ConnectToSim();
    ctx.settings.MonitorSettings.CriticalAlarmTime = c.minutes;
    ups->SetCd(false);
    Settle();
    EXPECT_EQ(messages, std::vector<std::string>{S(705)});
    EXPECT_EQ(TickWhen([&] { return Count(S(702)) == 1; }, 100), c.actingTick);
    EXPECT_NE(Stored("ups_last_shutdown").find(" Mode: 1"), std::string::npos);
    pump.RunFor(3000);  // the responsive pause
    ASSERT_EQ(shutdown.calls.size(), 1u);
    EXPECT_EQ(shutdown.calls[0].mode, kShutdownPlain);
    EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
    ups.reset();
  }
}

TEST_F(LineMonitor, ACriticalAlarmTimeBeyondTheCounterWaitsTheLongestItCan) {
  ConnectToSim();
  ctx.settings.MonitorSettings.CriticalAlarmTime = 600000;  // minutes: more than a year
  ups->SetCd(false);
  Settle();
  EXPECT_EQ(ctx.monitor.criticalAlarmCountdown, INT32_MAX);
  pump.RunFor(60 * 60 * 1000);
  EXPECT_TRUE(shutdown.calls.empty());
  EXPECT_TRUE(main.timCriticalAlarm.TimerEnabled());
}

TEST_F(LineMonitor, CdBackOneTickBeforeTheEndCallsTheAlarmOff) {
  ConnectToSim();
  ctx.settings.MonitorSettings.CriticalAlarmTime = 0;
  ups->SetCd(false);
  Settle();
  EXPECT_FALSE(main.Enabled());
  EXPECT_FALSE(trayWindow.Enabled());
  pump.RunFor(2000);
  ups->SetCd(true);
  Settle();
  pump.RunFor(10000);
  EXPECT_TRUE(shutdown.calls.empty());
  EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
  EXPECT_TRUE(main.Enabled());
  EXPECT_TRUE(trayWindow.Enabled());
}

TEST_F(LineMonitor, CdBackWhileTheUpsIsSilentStillCallsTheAlarmOffAndFreesTheWindow) {
  ConnectToSim();
  ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
  ups->SetCd(false);
  Settle();
  ASSERT_TRUE(main.timCriticalAlarm.TimerEnabled());
  ASSERT_FALSE(main.Enabled());
  pump.RunFor(2000);
  ups->Device().Config().silentAfter = 0;  // the UPS answers nothing more
  ups->SetCd(true);
  Settle();
  pump.RunFor(120000);
  EXPECT_TRUE(shutdown.calls.empty());
  EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
  EXPECT_TRUE(main.Enabled());
  EXPECT_TRUE(trayWindow.Enabled());
  // The critical notice, then the alarm called off.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], S(705));
}

// The mains returning while the critical line's evaluation waits for the
// UPS is evaluated after it, not inside it: a nested evaluation reopened the
// port under that exchange, which then went unanswered, so the alarm was
// never said to be called off and the windows stayed locked until the
// reply time had run out.
TEST_F(LineMonitor, MainsReturningWhileTheCriticalLineIsEvaluatedWaitsItsTurn) {
  ConnectToSim();
  ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
  ups->SetCts(false);
  ups->SetCd(false);
  Settle();
  ASSERT_TRUE(main.timCriticalAlarm.TimerEnabled());
  ASSERT_FALSE(main.Enabled());
  messages.clear();
  const std::int64_t before = pump.NowMs();
  ups->SetCd(true);
  ups->SetCts(true);
  Settle();
  EXPECT_LT(pump.NowMs() - before, 2000) << "an exchange waited out its reply time";
  EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
  EXPECT_TRUE(main.Enabled());
  EXPECT_TRUE(trayWindow.Enabled());
  // Each evaluation whole and in turn, the critical line's first.
  EXPECT_EQ(messages, (std::vector<std::string>{S(3681), S(706)}));
  pump.RunFor(120000);
  EXPECT_TRUE(shutdown.calls.empty());
}

TEST_F(LineMonitor, CriticalNoticesFollowTheBatteryStatus) {
  struct Case {
    int stat, rbs;
    std::vector<std::string> shown;
  };
  for (const Case& c : std::vector<Case>{
           {1, 2, {S(708) + " " + S(705), S(712) + " " + S(705)}},
           {3, 0, {S(711) + " " + S(705)}},
           {0, 1, {}},  // RBS 1 alone names nothing
           {0, 0, {S(705)}},
       }) {
    SCOPED_TRACE(std::to_string(c.stat) + "/" + std::to_string(c.rbs));
    ConnectToSim();
    ups->Device().SetValue("STAT", c.stat);
    ups->Device().SetValue("RBS", c.rbs);
    ups->SetCd(false);
    Settle();
    EXPECT_EQ(messages, c.shown);
    EXPECT_TRUE(main.timCriticalAlarm.TimerEnabled());
    ups->SetCd(true);
    Settle();
    ups.reset();
  }
}

TEST_F(LineMonitor, SilentUpsStillArmsTheAlarmWithThePlainNotice) {
  ConnectToSim();
  ups->Device().SetValue("STAT", 1);
  ups->Device().Config().silentAfter = 0;
  ups->SetCd(false);
  Settle();
  pump.RunFor(20000);
  EXPECT_EQ(messages, std::vector<std::string>{S(705)});
  EXPECT_TRUE(main.timCriticalAlarm.TimerEnabled());
  EXPECT_TRUE(main.Enabled());  // no connection: inputs are not blocked
}

TEST_F(LineMonitor, SettingsThatKeepTheAlarmQuiet) {
  ConnectToSim();
  ctx.settings.gVar.DisableBlockedInputs = 1;
  ctx.settings.MonitorSettings.EnableNotifications = 0;
  ups->SetCd(false);
  Settle();
  EXPECT_TRUE(main.Enabled());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ctx.monitor.notificationCount, 0);
  ASSERT_TRUE(main.timCriticalAlarm.TimerEnabled());
  // Alarm switched off: the next CD change cancels the running countdown.
  ctx.settings.MonitorSettings.EnableCriticalAlarm = 0;
  ups->SetCd(true);
  Settle();
  ups->SetCd(false);
  Settle();
  EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
}

TEST_F(LineMonitor, EventsAreIgnoredDuringHandOverBootLoaderAndForLineErrors) {
  ConnectToSim();
  ctx.monitor.serviceWasRunning = true;
  ups->SetCts(false);
  Settle();
  EXPECT_FALSE(main.timFirstNotification.TimerEnabled());
  ctx.monitor.serviceWasRunning = false;
  ctx.link.bootMode = true;
  ups->SetCd(false);
  Settle();
  EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
  ctx.link.bootMode = false;
  MSComm1_OnComm(ctx, CommEvent::LineError);
  EXPECT_FALSE(main.timFirstNotification.TimerEnabled());
  EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
}

TEST_F(LineMonitor, MissingUpsRuleRecordsInsteadOfAlarming) {
  struct Case {
    bool monitoring;
    int disableMessage;
    bool message, stamp;
  };
  for (const Case& c : std::vector<Case>{{true, 0, true, true},
                                         {true, 1, false, true},
                                         {false, 0, false, false}}) {
    SCOPED_TRACE(std::to_string(c.monitoring) + "/" + std::to_string(c.disableMessage));
    registry = MemoryRegistry{};
    messages.clear();
    ctx.settings.MonitorSettings.IgnoreMissingUPS = 1;
    ctx.settings.upsMonitoring = c.monitoring;
    ctx.settings.gVar.DisableIgnoreMissingUPSMessage = c.disableMessage;
    ctx.link.connectedOnce = 0;
    link.SetCts(false);  // no UPS on the line: nobody answers
    link.SetCd(false);
    CheckPowerFailLine(ctx);
    CheckCriticalAlarmLine(ctx);
    EXPECT_EQ(messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(messages[0], S(707) + " " + S(709));
    }
    EXPECT_EQ(Stored("ups_no_observe") != kNotFound, c.stamp);
    EXPECT_FALSE(main.timFirstNotification.TimerEnabled());
    EXPECT_FALSE(main.timCriticalAlarm.TimerEnabled());
    link.SetCts(true);
    link.SetCd(true);
    pump.RunFor(0);
  }
}

TEST_F(LineMonitor, FlappingLineGivesOneCountdownOneShutdownAndLeaksNoTimer) {
  ConnectToSim();
  ctx.settings.MonitorSettings.CriticalAlarmTime = 0;
  const std::size_t timersBefore = pump.ActiveTimerCount();
  // 1001 changes of each line, 3 ms apart, ending low.
  for (int i = 0; i <= 1000; ++i) {
    const bool high = i % 2 == 1;
    ups->ScheduleLine(pump.NowMs() + 3 * (i + 1), sim::SimulatedUps::Line::Cd, high);
    ups->ScheduleLine(pump.NowMs() + 3 * (i + 1), sim::SimulatedUps::Line::Cts, high);
  }
  pump.RunFor(3 * 1001 + 1);
  ASSERT_FALSE(link.CdHigh());
  ASSERT_TRUE(main.timCriticalAlarm.TimerEnabled());
  ASSERT_TRUE(main.timFirstNotification.TimerEnabled());
  EXPECT_EQ(pump.ActiveTimerCount(), timersBefore + 2);
  pump.RunFor(120000);
  EXPECT_EQ(shutdown.calls.size(), 1u);
  EXPECT_EQ(Count(S(702)), 1);
  EXPECT_EQ(Count(S(703)), 1);
  // Flapping again while the machine goes down starts nothing new.
  ups->SetCd(true);
  ups->SetCd(false);
  pump.RunFor(120000);
  EXPECT_EQ(shutdown.calls.size(), 1u);
  EXPECT_LE(pump.ActiveTimerCount(), timersBefore + 2);
}

// Every CD check reconnects. A mains failure that begins around that
// reconnect - between the close and the open, or with its event still
// queued for the old opening - is reported by the open and evaluated,
// and the CD check that reconnected is not run a second time.
TEST_F(LineMonitor, MainsFailureAroundTheReconnectOfACdCheckIsStillEvaluated) {
  struct Case {
    const char* what;
    bool betweenCloseAndOpen;
  };
  for (const Case& c : std::vector<Case>{{"CTS falls between close and open", true},
                                         {"CTS event queued when the port closes", false}}) {
    SCOPED_TRACE(c.what);
    ctx.monitor = {};
    ConnectToSim();
    const int opensBefore = link.OpenCount();
    if (c.betweenCloseAndOpen) {
      link.BeforeNextOpen([&] { ups->SetCts(false); });
      ups->SetCd(false);
    } else {
      ups->SetCd(false);  // evaluated first; its reconnect drops the CTS event
      ups->SetCts(false);
    }
    Settle();
    EXPECT_TRUE(main.timCriticalAlarm.TimerEnabled());
    EXPECT_TRUE(main.timFirstNotification.TimerEnabled());
    EXPECT_EQ(TickWhen([&] { return Count(S(703)) == 1; }, 10), 5);
    EXPECT_EQ(Count(S(705)), 1);
    EXPECT_EQ(link.OpenCount(), opensBefore + 1);
    ups->SetCts(true);
    ups->SetCd(true);
    Settle();
    ups.reset();
  }
}

TEST_F(LineMonitor, PortWithoutModemLinesNeverAlarmsAndShowsGreyLeds) {
  ConnectToSim();
  link.SetModemLines(false);
  CheckPowerFailLine(ctx);
  CheckCriticalAlarmLine(ctx);
  ups->SetCts(false);
  ups->SetCd(false);
  Settle();
  pump.RunFor(200000);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(shutdown.calls.empty());
  EXPECT_FALSE(main.timFirstNotification.TimerEnabled());

  main.Painted();
  pump.RunFor(500);
  EXPECT_EQ(main.shpCTS.FillColor(), kLedNoLine);
  EXPECT_EQ(main.shpDCD.FillColor(), kLedNoLine);
  link.SetModemLines(true);
  ups->SetCd(true);
  pump.RunFor(500);
  EXPECT_EQ(main.shpCTS.FillColor(), kColorRed);
  EXPECT_EQ(main.shpDCD.FillColor(), kColorGreen);
}

}  // namespace
}  // namespace mg::test
