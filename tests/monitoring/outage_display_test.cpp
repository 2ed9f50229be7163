// What the desktop user is shown of an outage, on virtual time against the
// simulator: the tray's picture and tooltip (with the critical countdown),
// the Monitoring tab's status lines, and the desktop notices with their
// kinds, for sequences of the CTS and CD lines.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "monitoring/outage_status.h"
#include "monitoring/shutdown_sequence.h"
#include "monitoring_fixture.h"

namespace mg::test {
namespace {

// 17.12.2026 10:00:00 UTC.
constexpr std::int64_t kTen = 1797501600000;

// Local times in UTC for the length of a test.
class UtcZone {
 public:
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

class OutageDisplay : public MonitoringTest {
 protected:
  void SetUp() override {
    MonitoringTest::SetUp();
    // The outage texts with their placeholders, so that the times show.
    std::string table;
    for (int id = 1; id < 3660; ++id) table += std::to_string(id) + " = " + S(id) + "\n";
    table +=
        "3660 = on battery\n3661 = critical %1\n3662 = critical\n3663 = shutting down\n"
        "3666 = mains present\n3667 = mains failed %1\n3669 = ups normal\n3670 = ups critical %1\n"
        "3671 = ups critical\n3672 = ups shutting down\n3673 = none\n3674 = last %1 %2 %3\n"
        "3675 = normal\n3676 = forced\n3677 = last %1\n"
        "3680 = at %1\n3681 = called off %1\n";
    strings.SetFile("/prog/lang/english.lang", table);
    trayWindow.CreateTrayIcon(1, 1400);
    Start();
  }

  // Connected at 10:00 with both lines judged, as the start-up does.
  void Start() {
    ConnectToSim();
    pump.SetWallClock(kTen);
    CheckPowerFailLine(ctx);
    CheckCriticalAlarmLine(ctx);
    front.notifications.posted.clear();
  }

  // What the tray host shows, and the two status lines.
  std::string Tray() const { return std::to_string(tray.icon) + " " + tray.tip; }
  std::string Status() const {
    return main.lblMainsStatus.Caption() + " | " + main.lblUpsStatus.Caption();
  }

  UtcZone zone_;
};

// A step of a sequence: set a line (or none), then let time run.
struct Step {
  const char* line;  // "cts", "cd" or "" for time only
  bool high;
  int thenMs;
  const char* tray;    // what the tray shows afterwards
  const char* status;  // the Monitoring tab's two lines
};

TEST_F(OutageDisplay, LineSequencesShowTheirPictureTooltipAndStatus) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"mains fail and return",
       {{"cts", false, 90000, "5 on battery", "mains failed 10:00 | ups normal"},
        {"cts", true, 0, "3 [1402]", "mains present | ups normal"}}},
      {"critical counts down each second and acts",
       {{"cd", false, 0, "6 critical 1:02", "mains present | ups critical 10:01:02"},
        {"", true, 1000, "6 critical 1:01", "mains present | ups critical 10:01:02"},
        {"", true, 1000, "6 critical 1:00", "mains present | ups critical 10:01:02"},
        {"", true, 59000, "6 critical 0:01", "mains present | ups critical 10:01:02"},
        {"", true, 1000, "7 shutting down", "mains present | ups shutting down"},
        // The system took the request: it stays until the line returns.
        {"", true, 10000, "7 shutting down", "mains present | ups shutting down"},
        {"cd", true, 0, "3 [1402]", "mains present | ups normal"}}},
      {"critical over a mains failure, then each returns",
       {{"cts", false, 60000, "5 on battery", "mains failed 10:00 | ups normal"},
        {"cd", false, 5000, "6 critical 0:57", "mains failed 10:00 | ups critical 10:02:02"},
        {"cd", true, 0, "5 on battery", "mains failed 10:00 | ups normal"},
        {"cts", true, 0, "3 [1402]", "mains present | ups normal"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(++n);
      if (std::string(s.line) == "cts") ups->SetCts(s.high);
      if (std::string(s.line) == "cd") ups->SetCd(s.high);
      pump.RunFor(0);
      pump.RunFor(s.thenMs);
      EXPECT_EQ(Tray(), s.tray);
      EXPECT_EQ(trayWindow.IconIndex(), tray.icon);
      EXPECT_EQ(Status(), s.status);
    }
    // The next case starts from a quiet line at 10:00 again.
    ups.reset();
    ctx.monitor = {};
    shutdown.calls.clear();
    Start();
  }
}

TEST_F(OutageDisplay, CountdownTicksOnTheAlarmsOwnTimer) {
  const std::size_t timersQuiet = pump.ActiveTimerCount();
  ups->SetCd(false);
  pump.RunFor(0);
  // The alarm's timer is the one added; the tooltip has none of its own.
  EXPECT_EQ(pump.ActiveTimerCount(), timersQuiet + 1);
  tray.calls.clear();
  pump.RunFor(3000);
  std::vector<std::string> tips;
  for (const auto& call : tray.calls) tips.push_back(call.tip);
  EXPECT_EQ(tips, (std::vector<std::string>{"critical 1:01", "critical 1:00", "critical 0:59"}));
}

TEST_F(OutageDisplay, CriticalNoticeNamesTheShutdownAndCallingOffIsSaid) {
  ups->SetCts(false);
  pump.RunFor(5000);  // notice 703
  ups->SetCd(false);
  pump.RunFor(20000);
  ups->SetCd(true);
  pump.RunFor(0);
  ups->SetCts(true);
  pump.RunFor(0);
  // The message windows keep their texts; the called-off one is new.
  EXPECT_EQ(messages, (std::vector<std::string>{S(703), S(705), "called off 10:01:07", S(706)}));
  EXPECT_EQ(
      front.notifications.posted,
      (std::vector<std::string>{S(700) + ": " + S(703), S(700) + ": " + S(705) + "\nat 10:01:07",
                                S(700) + ": called off 10:01:07", S(700) + ": " + S(706)}));
  EXPECT_EQ(front.notifications.kinds,
            (std::vector<NoticeKind>{NoticeKind::kMains, NoticeKind::kCritical,
                                     NoticeKind::kCritical, NoticeKind::kMains}));
}

TEST_F(OutageDisplay, NoCallingOffWithoutACountdownOrWithNotificationsOff) {
  // The alarm acted already: the line's return calls nothing off.
  ctx.settings.MonitorSettings.CriticalAlarmTime = 0;
  ups->SetCd(false);
  pump.RunFor(10000);
  ups->SetCd(true);
  pump.RunFor(0);
  // Notifications off: the state is shown, nothing is said.
  ctx.settings.MonitorSettings.EnableNotifications = 0;
  ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
  ups->SetCd(false);
  pump.RunFor(5000);
  EXPECT_EQ(tray.icon, kTrayIconCritical);
  ups->SetCd(true);
  pump.RunFor(0);
  for (const std::string& m : messages) EXPECT_EQ(m.find("called off"), std::string::npos) << m;
}

TEST_F(OutageDisplay, WithoutTrayMonitoringTheTrayKeepsItsPictureAndTheTabStillTells) {
  ctx.settings.upsMonitoring = false;
  ups.reset();
  Start();  // connected without monitoring: picture 1
  ups->SetCts(false);
  ups->SetCd(false);
  pump.RunFor(0);
  EXPECT_EQ(Tray(), "1 [1400]");
  EXPECT_EQ(Status(), "mains failed 10:00 | ups critical");
}

TEST_F(OutageDisplay, TheBootLoadersPictureIsNeverCovered) {
  ups->SetCts(false);
  pump.RunFor(0);
  ASSERT_EQ(tray.icon, kTrayIconOnBattery);
  trayWindow.UpdateTrayIcon(4, 1403);
  EXPECT_EQ(Tray(), "4 [1403]");
  trayWindow.UpdateTrayIcon(3, 1402);
  EXPECT_EQ(Tray(), "5 on battery");
}

TEST_F(OutageDisplay, LastShutdownInWords) {
  const struct {
    const char* stored;  // nullptr: none stored
    const char* shown;
  } cases[] = {
      {nullptr, "none"},
      {"17.12.2026 10:01:02 Mode: 1", "last 17.12.2026 10:01:02 normal"},
      {"01.02.2027 23:59:59 Mode: 2", "last 01.02.2027 23:59:59 forced"},
      {"yesterday", "last yesterday"},
      {"17.12.2026 10:01:02 Mode: 7", "last 17.12.2026 10:01:02 Mode: 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    if (c.stored) {
      SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, "ups_last_shutdown", kRegSz,
                        StoreValue{std::string(c.stored)});
    }
    ShowLastShutdown(ctx);
    EXPECT_EQ(main.lblLastShutdown.Caption(), c.shown);
  }
  // The sequence shows the one it stores.
  ctx.settings.MonitorSettings.CriticalAlarmTime = 0;
  ups->SetCd(false);
  pump.RunFor(10000);
  const std::string shown = main.lblLastShutdown.Caption();
  EXPECT_EQ(shown.rfind("last ", 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 7), " normal") << shown;
}

TEST(OutageTexts, SecondsLeftOfTheAlarm) {
  // A countdown of C ms acts on the tick after it went below zero.
  EXPECT_EQ(AlarmSecondsLeft(60000), 62);
  EXPECT_EQ(AlarmSecondsLeft(0), 2);
  EXPECT_EQ(AlarmSecondsLeft(-1000), 1);
  EXPECT_EQ(AlarmSecondsLeft(-1), 1);
}

}  // namespace
}  // namespace mg::test
