// The monitoring works from its own context: a MonitorContext with the
// control groups it drives, a plain form as the main window, a tray and
// the events of the test's, no AppContext and no main window model. Against
// the simulated UPS, the line changes arriving through the comm event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "monitoring/attach_monitoring.h"
#include "monitoring/message_windows.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"
#include "platform/fake/fake_monitoring.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "platform/strings_table.h"
#include "protocol/connection.h"
#include "protocol/link_groups.h"
#include "sim/lib/simulated_ups.h"
#include "support/language.h"

namespace mg::test {
namespace {

// Runs the monitoring on a hand-wired context and checks what it asks of its surroundings. The
// stubs answer its callbacks with fixed values or record them, and the fixture puts them into the
// context before it attaches the monitoring and connects. A test then moves the simulator's CD
// line, and running the virtual pump delivers the change and advances the alarm's timer. The
// results are read from the controls, the form, the tray, the event log and the fake shutdown.
// Message texts are compared by id, so S(705) is "[705]".
std::string S(int id) { return "[" + std::to_string(id) + "]"; }

class QuietConnection : public ConnectionEvents {
 public:
  std::int32_t ReadBatteryStatus(bool) override { return 0; }
  std::int32_t ReadResetBatteryStatus(bool) override { return 0; }
  void ShowTrayState(int, int) override {}
  bool UpsMonitoringOn() const override { return true; }
};

class NoServiceRun : public SettingsEvents {
 public:
  void EndProcess(int) override {}
  bool ServiceWasRunning() override { return serviceRunning; }
  bool serviceRunning = false;
};

// What the monitoring tells the run above it, in order.
class RecordingMonitorEvents : public MonitorEvents {
 public:
  void UpsStatusChanged() override { ++statusChanges; }
  void AnnounceShutdownToSecondaries() override { log.push_back("announce"); }
  // Records the window's text from its Tag, which the tests compare with S(705). The cast holds
  // only while every window passed here is a frmMsg.
  void ShowMessageWindow(Form& window) override {
    log.push_back(static_cast<frmMsg&>(window).Tag);
  }
  void MakeTopmost(Form&) override {}

  int statusChanges = 0;
  std::vector<std::string> log;
};

class NoStatus : public StatusReporter {
 public:
  void ShowPanelText(int, const std::string&) override {}
  void ShowPanelPicture(int, int) override {}
  void ShowPointer(int) override {}
};

class RecordingTray : public MonitorTray {
 public:
  void EnableTrayInput(bool on) override { enabled = on; }
  void ShowOutage(int icon, const std::string&) override { outageIcon = icon; }
  bool enabled = true;
  // 0 stands for no outage shown; the tests expect it again once the critical line has returned.
  int outageIcon = 0;
};

class MonitorAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string table;
    for (int id = 1; id < 4000; ++id) table += std::to_string(id) + " = " + S(id) + "\n";
    strings.SetFile("/prog/lang/english.lang", table);
    ctx.texts.source = &strings;
    ctx.texts.programDirectory = "/prog";
    UseTexts(ctx.texts);

    groups.WireInto(ctx, pump, link, status);
    ctx.connectionEvents = &connection;
    ctx.settingsEvents = &settingsEvents;
    ctx.monitoringControls = &controls;
    ctx.mainForm = &form;
    ctx.monitorTray = &tray;
    ctx.monitorEvents = &events;
    ctx.shutdown = &shutdown;

    ctx.settings.upsMonitoring = true;
    ctx.settings.MonitorSettings.EnableNotifications = 1;
    ctx.settings.MonitorSettings.EnableCriticalAlarm = 1;
    ctx.settings.MonitorSettings.CriticalAlarmTime = 0;  // 1000 ms
    ctx.settings.MonitorSettings.ShutDownOption = 1;

    AttachMonitoring(ctx);
    groups.statusBar.MSComm1.Bind(&link);
    controls.BindTimers(&pump);
    ASSERT_TRUE(ConnectUps(ctx, false));
  }
  void TearDown() override {
    groups.statusBar.MSComm1.Bind(nullptr);
    controls.BindTimers(nullptr);
    ReleaseTexts(ctx.texts);
  }

  // Declared first because the link and the simulator are built on it; members die in reverse
  // order, so it also outlives them.
  VirtualPump pump;
  LoopbackSerial link{pump};
  sim::SimulatedUps ups{pump, link};
  MemoryLanguageStrings strings;
  NoStatus status;
  LinkGroups groups;
  MonitoringControls controls;
  Form form{"frmMain"};
  QuietConnection connection;
  NoServiceRun settingsEvents;
  RecordingMonitorEvents events;
  RecordingTray tray;
  FakeShutdown shutdown;
  MonitorContext ctx;
};

TEST_F(MonitorAlone, CriticalLineArmsTheAlarmBlocksInputAndCallsItOffWhenItReturns) {
  // One minute starts the countdown at 62 seconds, so the line returns after 2 seconds with the
  // alarm still pending.
  ctx.settings.MonitorSettings.CriticalAlarmTime = 1;
  ups.SetCd(false);
  pump.RunFor(0);
  EXPECT_GE(events.statusChanges, 1);
  EXPECT_EQ(events.log, std::vector<std::string>{S(705)});
  EXPECT_TRUE(controls.timCriticalAlarm.TimerEnabled());
  EXPECT_FALSE(form.Enabled());
  EXPECT_FALSE(tray.enabled);
  EXPECT_NE(tray.outageIcon, 0);
  EXPECT_FALSE(controls.lblUpsStatus.Caption().empty());

  pump.RunFor(2000);
  ups.SetCd(true);
  pump.RunFor(0);
  EXPECT_FALSE(controls.timCriticalAlarm.TimerEnabled());
  EXPECT_TRUE(form.Enabled());
  EXPECT_TRUE(tray.enabled);
  EXPECT_EQ(tray.outageIcon, 0);
  ASSERT_EQ(events.log.size(), 2u);
  // Only the beginning is compared, so text after the id does not matter.
  EXPECT_EQ(events.log[1].rfind(S(3681), 0), 0u) << events.log[1];
  EXPECT_TRUE(shutdown.calls.empty());
}

TEST_F(MonitorAlone, AnAlarmThatRunsOutAnnouncesToTheSecondariesBeforeTheShutdown) {
  ups.SetCd(false);
  // SetUp's alarm time of 0 gives a 1000 ms countdown, so ten seconds are ample for the alarm to
  // act.
  pump.RunFor(10000);
  ASSERT_EQ(shutdown.calls.size(), 1u);
  EXPECT_EQ(shutdown.calls[0].mode, kShutdownPlain);
  ASSERT_GE(events.log.size(), 2u);
  // Message windows and the announcement share one log, so this shows that no window followed the
  // announcement.
  EXPECT_EQ(events.log.back(), "announce");
}

TEST_F(MonitorAlone, LineEventsWaitWhileAMonitoringServiceHasThePort) {
  settingsEvents.serviceRunning = true;
  ups.SetCd(false);
  // Five seconds outlast the 1000 ms countdown. An alarm that had started could already have
  // stopped its timer, which is why the empty log is checked as well.
  pump.RunFor(5000);
  EXPECT_FALSE(controls.timCriticalAlarm.TimerEnabled());
  EXPECT_TRUE(events.log.empty());
  EXPECT_TRUE(form.Enabled());
}

}  // namespace
}  // namespace mg::test
