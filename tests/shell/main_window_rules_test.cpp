// The main window's load steps, its refused close command, its unload, and
// the program browse button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_system.h"
#include "monitoring/service_handover.h"
#include "protocol/protocol_fixture.h"
#include "settings/settings_records.h"
#include "shell/input_rules.h"
#include "shell/main_window_activate.h"
#include "shell/main_window_rules.h"
#include "support/language_ids.h"

namespace mg::test {
namespace {

class MainWindowRulesTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ctx.system = &system;
    ctx.fileDialogs = &files;
    ctx.hooks.serviceHandover = [this](int mode) { handovers.push_back(mode); };
    system.programDirectory = "/usr/share/mainsguard";
    AttachMainWindowRules(ctx);
  }

  FakeSystemInfo system;
  FakeFileDialogs files;
  std::vector<int> handovers;
};

TEST_F(MainWindowRulesTest, LoadTakesTheCloseCommandAwayAndTheCloseButtonOnlyExplains) {
  Form_LoadFirstSteps(ctx);
  EXPECT_EQ(main.mStyle.Client(), &main);
  EXPECT_TRUE(ctx.texts.language.has_value());
  EXPECT_FALSE(main.CloseCommand());

  main.SetVisible(true);
  ctx.shell.mainActivated = true;
  ctx.settings.upsMonitoring = true;
  EXPECT_FALSE(main.QueryUnload(kUnloadFormControlMenu)) << "close button and Alt+F4 are refused";
  EXPECT_TRUE(main.Visible());
  EXPECT_TRUE(ctx.shell.mainActivated);
  EXPECT_TRUE(handovers.empty());
  EXPECT_EQ(Panel(kPanelStatusText), S(kTextCloseWithOkOrCancel));
}

// The note after a refused close promises monitoring in the background
// only when OK and Cancel leave it running: tray monitoring on, and no
// service waiting for the port (then they end the program).
TEST_F(MainWindowRulesTest, RefusedCloseNoteSaysMonitoringGoesOnOnlyWhenItDoes) {
  const struct {
    bool trayMonitoring;
    bool serviceWasRunning;
    int note;
  } cases[] = {
      {true, false, kTextCloseWithOkOrCancel},
      {false, false, kTextCloseWithOkOrCancelOnly},
      {true, true, kTextCloseWithOkOrCancelOnly},
      {false, true, kTextCloseWithOkOrCancelOnly},
  };
  Form_LoadFirstSteps(ctx);
  main.SetVisible(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tray monitoring " << c.trayMonitoring << ", service "
                                      << c.serviceWasRunning);
    ctx.settings.upsMonitoring = c.trayMonitoring;
    ctx.monitor.serviceWasRunning = c.serviceWasRunning;
    main.stbStatusBar.SetPanelText(kPanelStatusText, "");
    EXPECT_FALSE(main.QueryUnload(kUnloadFormControlMenu));
    EXPECT_EQ(Panel(kPanelStatusText), S(c.note));
  }
}

// The greyed UPS settings and firmware tabs say why while tray monitoring
// is on, and nothing once it is off; the controls stay greyed as before.
TEST_F(MainWindowRulesTest, LockedTabsCarryTheirReasonOnlyWhileTrayMonitoringIsOn) {
  for (const int trayMonitoring : {1, 0, 1}) {
    SCOPED_TRACE(trayMonitoring);
    ctx.settings.MonitorSettings.UPSinstall = trayMonitoring;
    CheckSSTABVisibleProperty(ctx);
    const bool locked = trayMonitoring == 1;
    EXPECT_EQ(main.lblSettingsLocked.Visible(), locked);
    EXPECT_EQ(main.lblFirmwareLocked.Visible(), locked);
    EXPECT_EQ(main.chkTWL.Enabled(), !locked);
    EXPECT_EQ(main.cmdStartUpgrade.Enabled(), !locked);
    // The line itself is never greyed: it is read while the rest is not usable.
    EXPECT_TRUE(main.lblSettingsLocked.Enabled());
  }
}

TEST_F(MainWindowRulesTest, OldestSystemFamilyKeepsItsCloseItem) {
  system.windowsVersion = 1;
  Form_LoadFirstSteps(ctx);
  EXPECT_TRUE(main.CloseCommand());
}

TEST_F(MainWindowRulesTest, UnloadDisconnectsHandsThePortBackAndReleasesTheLanguage) {
  StartSim();
  ASSERT_TRUE(ConnectUps(ctx, false));
  Form_LoadFirstSteps(ctx);
  ctx.shell.mainActivated = true;
  UnloadMainWindow(ctx);
  EXPECT_FALSE(ctx.shell.mainActivated);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(handovers, std::vector<int>{1});
  EXPECT_FALSE(ctx.texts.language.has_value());
  EXPECT_EQ(main.mStyle.Client(), nullptr);
}

TEST_F(MainWindowRulesTest, BrowseFillsTheProgramPathAndCancelLeavesIt) {
  main.chkEnableCriticalAlarmTime.SetValue(1);
  main.chkShutDownAction.SetValue(1);
  main.chkUPSinstall.SetValue(1);
  ASSERT_TRUE(main.cmdSearchProgramm.Enabled());
  main.txtExecuteProgramm.SetText("/old/program");
  files.answers = {"/opt/ups tools/before shutdown.sh", ""};
  main.cmdSearchProgramm.Click();
  EXPECT_EQ(main.txtExecuteProgramm.Text(), "/opt/ups tools/before shutdown.sh");
  ASSERT_EQ(files.calls.size(), 1u);
  const auto& call = files.calls.front();
  EXPECT_EQ(call.kind, FileDialogs::Kind::Open);
  EXPECT_EQ(call.owner, &main);
  EXPECT_TRUE(call.centre);
  EXPECT_EQ(call.settings.title, S(3309));
  EXPECT_EQ(call.settings.flags, kOfnOpenFlags);
  EXPECT_EQ(call.settings.initialDirectory, "/home/user/") << "not the program's data folder";
  EXPECT_EQ(call.settings.filter.substr(0, 11), std::string("[3310] (*)\0", 11));
  EXPECT_NE(call.settings.filter.find(std::string("*.bat;*.exe;*.com;*.cmd\0", 24)), std::string::npos);

  main.cmdSearchProgramm.Click();
  EXPECT_EQ(main.txtExecuteProgramm.Text(), "/opt/ups tools/before shutdown.sh");
  EXPECT_EQ(files.calls.size(), 2u);
}

// The firmware image's browse button is wired here, with the program's
// dialogs: it starts home like every other dialog of the program.
TEST_F(MainWindowRulesTest, FirmwareBrowseFillsTheImageFileWithTheProgramsDialogs) {
  files.answers = {"/home/u/fw/new.bin"};
  main.cmdOpenBinFile.Click();
  EXPECT_EQ(main.txtBinFile.Text(), "/home/u/fw/new.bin");
  ASSERT_EQ(files.calls.size(), 1u);
  EXPECT_EQ(files.calls[0].settings.title, S(3307));
  EXPECT_EQ(files.calls[0].settings.initialDirectory, "/home/user/");
}

}  // namespace
}  // namespace mg::test
