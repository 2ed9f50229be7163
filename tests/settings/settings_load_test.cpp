// GetRegistrySettings / LoadRegistrySettings: the first-run rule, the
// stored values in the window and the records, the battery selection with
// its fatal case, bad stored values, and Cancel.
#include <functional>

#include "configuration/read_configuration.h"
#include "settings/stored_settings.h"
#include "configuration/battery_window.h"
#include "settings_fixture.h"

namespace mg::test {
namespace {

// An empty store has no ProgramVersion, which makes this a first run: the defaults are written and
// then shown. The expected texts are in the form ReadRegistryValue gives, so numbers have at least
// three digits.
TEST_F(SettingsTest, EmptyStoreStoresFirstRunValuesAndShowsThem) {
  ASSERT_TRUE(GetRegistrySettings(ctx));

  const std::pair<const char*, std::string> expected[] = {
      {"ProgramVersion", ProgramVersionText()},
      {"chkUPSinstall", "000"}, {"cmbComPorts", "COM1"}, {"chkEnableNotifications", "001"},
      {"txtFirstFalueTime", "005"}, {"txtSubsequentFailureTime", "060"},
      {"chkEnableCriticalAlarmTime", "001"}, {"txtCriticalAlarmTime", "002"},
      {"chkShutDownAction", "000"}, {"txtExecuteProgramm", ""}, {"cboShutDownOption", "001"},
      {"chkIgnoreMissingUPS", "000"}, {"cmbAccuType", "001"}, {"chkTWL", "001"},
      {"txtTWLMin", "000"}, {"txtTWLSec", "010"}, {"chkSDT", "001"}, {"txtSDTMin", "005"},
      {"txtSDTSec", "000"}, {"chkPOT", "001"}, {"txtPOTMin", "002"}, {"txtPOTSec", "000"},
      {"txtLCS", "800"}, {"optPowerFailLevel", "180"},
      {"language", "\\languageENG.dll"}, {"helpfile", "\\UPSWHATSTHISHELPENG.HLP"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Read(name), value) << name;
  // The start entry is written even though tray monitoring is off by default; the argument
  // /DONOTHING goes with it, both in the Run key and in the autostart record.
  EXPECT_EQ(Read(kUpsStartValue, kRunKey), "/opt/mains guard/bin/mainsguard /DONOTHING");
  ASSERT_EQ(autostart.entries.size(), 1u);
  EXPECT_EQ(autostart.entries[0].argument, "/DONOTHING");

  EXPECT_EQ(window.cmbCOMPorts.Text(), "COM1");
  EXPECT_EQ(window.cmbCOMPorts.ListCount(), 9);
  // The list counts from 0, so the stored 001 is the second of the three catalogue types, Type1.
  EXPECT_EQ(window.cmbAccuType.ListIndex(), 1);
  EXPECT_EQ(window.cmbAccuType.Text(), "Type1");
  // The padding does not reach the window: "010" in the store is 10 in the box.
  EXPECT_EQ(window.txtTWLSec.Text(), "10");
  // The level is stored as a number but shown as a choice: 180 ticks the first option, 215 the
  // second.
  EXPECT_TRUE(window.optPowerFailLevel[0].Value());
  EXPECT_EQ(ctx.settings.MonitorSettings.SubsequentFailureTime, 60);
  EXPECT_EQ(ctx.settings.MonitorSettings.ShutDownOption, 1);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.BatteryTypeIndex, 1);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.SdtMinutes, 5);
  EXPECT_FALSE(ctx.settings.upsMonitoring);
  EXPECT_EQ(ctx.texts.languageFile, "\\languageENG.dll");
  // The language file keeps its stored form with the backslash, while the help file is turned into
  // a path below the program directory.
  EXPECT_EQ(ctx.settings.applicationHelpFile, dir + "/UPSWHATSTHISHELPENG.HLP");

  EXPECT_EQ(window.stbStatusBar.PanelAt(kPanelConnection).picture, kPictureNotConnected);
  EXPECT_EQ(window.stbStatusBar.PanelAt(kPanelConnection).text, "<1113>");
  EXPECT_EQ(trayWindow.IconIndex(), 2);
  EXPECT_EQ(trayWindow.TipText(), "<1401>");
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(endCodes.empty());
}

// The battery type is selected (and its load-current range checked) before
// any stored or default value reaches the load-current box: a first start
// must not warn about a charging current the user never entered.
TEST_F(SettingsTest, FirstRunWithNarrowLoadCurrentRangesWarnsNothing) {
  // Replaces the three-type catalogue from SetUp and so has to come before the load. The default
  // type B starts at exactly 800, which the default current just meets.
  std::ofstream(dir + "/upsconfig.cfg")
      << "[BATTERY]\nNrOfEntries=2\nBatteryName0=A\nLoadCurrentLow0=800\nLoadCurrentHigh0=2880\n"
      << "BatteryName1=B\nLoadCurrentLow1=800\nLoadCurrentHigh1=1400\n";
  ASSERT_TRUE(GetRegistrySettings(ctx));
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(window.txtLCS.Text(), "800");
  EXPECT_EQ(window.cmbAccuType.ListIndex(), 1);
}

// The load selects the stored type before the stored current reaches its
// box (the box still shows the design's 800 then): the check judges the
// pair once both are in. A pair that fits says nothing, at every start; one
// that does not (a catalogue changed since) gets the nearer end of the
// type's range, said once, and that is what Cancel puts back.
TEST_F(SettingsTest, StoredBatteryTypeAndCurrentAreJudgedAsAPair) {
  std::ofstream(dir + "/upsconfig.cfg")
      << "[BATTERY]\nNrOfEntries=4\nBatteryName0=A\nLoadCurrentLow0=500\nLoadCurrentHigh0=2880\n"
      << "BatteryName1=B\nLoadCurrentLow1=800\nLoadCurrentHigh1=1400\n"
      << "BatteryName2=C\nLoadCurrentLow2=1200\nLoadCurrentHigh2=2400\n"
      << "BatteryName3=AGM 12 V 9 Ah\nLoadCurrentLow3=900\nLoadCurrentHigh3=1800\n";
  // Both corrections go to the nearer limit: type 3 starts at 900, so 800 is raised to it, and
  // type 2 ends at 2400, so 2500 is lowered to it. The first three cases sit on a limit and must
  // pass unchanged.
  const struct {
    int type;
    int stored;
    const char* shown;
    bool told;
  } cases[] = {
      {3, 900, "900", false}, {3, 1800, "1800", false}, {2, 1200, "1200", false},
      {3, 800, "900", true},  {2, 2500, "2400", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", stored " + std::to_string(c.stored));
    // Every case needs a window that still has its design values, as at a program start; a window
    // already loaded would bring the previous type and current into the check.
    frmMain fresh;
    SetMainWindow(ctx, &fresh);
    // The click handler belongs to a window's control, so the new window needs it attached, after
    // it has become the main window and before the load selects a type.
    AttachAccuTypeClick(ctx);
    // Assigning an empty registry clears the store in place, so no value from the previous case is
    // read.
    reg.mem = MemoryRegistry();
    dialogs.boxes.clear();
    // With any other version the load would replace the type and current set below with the
    // first-run values.
    PutCurrentVersion();
    PutDword("cmbAccuType", static_cast<std::uint32_t>(c.type));
    PutDword("txtLCS", static_cast<std::uint32_t>(c.stored));

    ASSERT_TRUE(GetRegistrySettings(ctx));

    EXPECT_EQ(fresh.cmbAccuType.ListIndex(), c.type);
    EXPECT_EQ(fresh.txtLCS.Text(), c.shown);
    // The snapshot must hold the corrected current, not the stored one, because Cancel restores
    // from it.
    EXPECT_EQ(ctx.configuration.parameterSnapshot.LCS, std::stoi(c.shown));
    if (c.told) {
      // The selection and the later check of the pair must not both speak: one box only.
      EXPECT_EQ(dialogs.boxes.size(), 1u);
      EXPECT_EQ(dialogs.Last().text, std::string("<1024>\r\r<3300> ") + c.shown + " <3301>");
    } else {
      EXPECT_TRUE(dialogs.boxes.empty());
    }
    // fresh is destroyed at the end of this pass, so the context has to be pointed back at the
    // session's window first.
    SetMainWindow(ctx, &window);
  }
}

// A version other than the current one counts as a first run for the window's settings, so the 7
// minutes and COM4 give way to 0 and COM1. The language is not part of that reset.
TEST_F(SettingsTest, OlderVersionResetsWindowSettingsButKeepsTheLanguage) {
  PutText("ProgramVersion", "0.9.0");
  PutDword("chkUPSinstall", 1);
  PutDword("txtTWLMin", 7);
  PutText("cmbComPorts", "COM4");
  PutText("language", "\\languageGER.dll");

  ASSERT_TRUE(GetRegistrySettings(ctx));

  EXPECT_EQ(Read("ProgramVersion"), ProgramVersionText());
  EXPECT_EQ(Read("chkUPSinstall"), "000");
  EXPECT_EQ(Read("txtTWLMin"), "000");
  EXPECT_EQ(Read("cmbComPorts"), "COM1");
  // The window must show the reset value, not the 1 that was in the store when the load began.
  EXPECT_EQ(window.chkUPSinstall.Value(), 0);
  EXPECT_EQ(window.cmbCOMPorts.Text(), "COM1");
  EXPECT_EQ(Read("language"), "\\languageGER.dll");
  EXPECT_EQ(ctx.texts.languageFile, "\\languageGER.dll");
  EXPECT_EQ(Read(kUpsStartValue, kRunKey), "/opt/mains guard/bin/mainsguard /DONOTHING");
}

TEST_F(SettingsTest, CurrentVersionLoadsEveryValueWithoutWriting) {
  PutCurrentVersion();
  PutDword("chkUPSinstall", 1);
  // The port is matched without regard to case: the list and the record show COM3, and the store
  // is not rewritten to agree.
  PutText("cmbComPorts", "com3");
  PutDword("txtFirstFalueTime", 30);
  PutText("txtExecuteProgramm", "/usr/local/bin/save work");
  PutDword("cboShutDownOption", 2);
  PutDword("cmbAccuType", 2);
  PutDword("chkSDT", 0);
  PutDword("txtSDTMin", 12);
  PutDword("txtLCS", 1500);
  PutDword("optPowerFailLevel", 215);
  // One number is stored as text and the next as a DWORD on purpose; both reach the load as text
  // and must give the same kind of result.
  PutText("gVar.ShutDownMode", "1");
  PutDword("gVar.AnimateWindows", 3);
  PutText("language", "\\languageENG.dll");
  PutText("helpfile", "\\UPSWHATSTHISHELPGER.HLP");
  // The Put helpers write to reg.mem directly, past the recorder. Clearing it leaves only what the
  // load itself writes, which must be nothing.
  reg.writes.clear();

  ASSERT_TRUE(GetRegistrySettings(ctx));

  EXPECT_TRUE(reg.writes.empty());
  EXPECT_EQ(window.txtFirstFalueTime.Text(), "30");  // stored as 030
  EXPECT_EQ(window.cmbCOMPorts.Text(), "COM3");
  EXPECT_EQ(window.cmbAccuType.Text(), "Type2");
  EXPECT_TRUE(window.optPowerFailLevel[1].Value());
  EXPECT_EQ(ctx.settings.MonitorSettings.UPSinstall, 1);
  EXPECT_EQ(ctx.settings.MonitorSettings.ComPort, "COM3");
  EXPECT_EQ(ctx.settings.MonitorSettings.FirstFailureTime, 30);
  EXPECT_EQ(ctx.settings.MonitorSettings.ExecuteProgram, "/usr/local/bin/save work");
  EXPECT_EQ(ctx.settings.MonitorSettings.ShutDownOption, 2);
  EXPECT_TRUE(ctx.settings.upsMonitoring);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.SdtOn, 0);
  // Switching the setting off does not lose its time: SDT is 0 while its 12 minutes are still
  // kept.
  EXPECT_EQ(ctx.configuration.parameterSnapshot.SdtMinutes, 12);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.LCS, 1500);
  EXPECT_EQ(ctx.configuration.parameterSnapshot.PFL, 0);  // no firmware identified: gate "02.00" closed
  EXPECT_EQ(ctx.settings.gVar.ShutDownMode, 1);
  EXPECT_EQ(ctx.settings.gVar.AnimateWindows, 3);
  EXPECT_EQ(ctx.settings.helpFile, "\\UPSWHATSTHISHELPGER.HLP");
}

TEST_F(SettingsTest, RunningServiceUnticksTrayMonitoringWithoutTouchingTheStore) {
  PutCurrentVersion();
  PutDword("chkUPSinstall", 1);
  // The load asks this hook whether the service had been running; true must untick the box and
  // leave the stored 1 alone, so a later load without the service can tick it again.
  ctx.hooks.serviceWasRunning = [] { return true; };

  ASSERT_TRUE(GetRegistrySettings(ctx));

  EXPECT_EQ(window.chkUPSinstall.Value(), 0);
  EXPECT_FALSE(ctx.settings.upsMonitoring);
  EXPECT_EQ(Read("chkUPSinstall"), "001");
}

// An index the list cannot offer is not fatal in itself. With one type a stored 2 ends the
// program, but with eight types a stored 5 goes on with nothing selected, as do negative numbers
// and 70000. Without a catalogue a stored 1 is fatal and a stored 0 goes on at index 0.
TEST_F(SettingsTest, StoredBatteryTypeIsSelectedOrEndsTheProgram) {
  struct Case {
    int types;           // catalogue entries; -1: no catalogue file
    const char* stored;  // "cmbAccuType" as REG_SZ text
    bool fatal;
    int listIndex;       // after a load that went on
  } cases[] = {
      {1, "2", true, 0},   {8, "5", false, -1},  {8, "3", false, 3},    {-1, "1", true, 0},
      {-1, "0", false, 0}, {3, "-5", false, -1}, {3, "70000", false, -1}, {3, "-1", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.types) + " types, stored " + c.stored);
    frmMain fresh;
    SetMainWindow(ctx, &fresh);
    reg.mem = MemoryRegistry();
    dialogs.boxes.clear();
    // Ending the program is only recorded here, so the loop runs on after a fatal case and the
    // codes must not carry over.
    endCodes.clear();
    WriteCatalogue(c.types);
    PutCurrentVersion();
    // Stored as text because PutDword takes an unsigned number and could not hold "-5" as written.
    PutText("cmbAccuType", c.stored);

    const bool went_on = GetRegistrySettings(ctx);

    EXPECT_EQ(went_on, !c.fatal);
    if (c.fatal) {
      // Fatal on failure because Last() below needs a box to look at.
      ASSERT_EQ(dialogs.boxes.size(), 1u);
      EXPECT_EQ(dialogs.Last().text,
                "UPS-Configurationfile not found!\r\rAbnormal programm termination!");
      EXPECT_EQ(dialogs.Last().caption, kAppTitle);
      EXPECT_EQ(dialogs.Last().flags, kMbIconExclamation);
      EXPECT_EQ(endCodes, std::vector<int>{kAbnormalTerminationExitCode});
    } else {
      EXPECT_TRUE(dialogs.boxes.empty());
      EXPECT_TRUE(endCodes.empty());
      EXPECT_EQ(fresh.cmbAccuType.ListIndex(), c.listIndex);
    }
    SetMainWindow(ctx, &window);
  }
}

// Values of the wrong type or out of range: the control keeps what it had
// (or the port falls back to COM1), nothing is shown, nothing ends.
TEST_F(SettingsTest, BadStoredValuesAreSkippedSafely) {
  using Check = std::function<void(const frmMain&)>;
  // The check gets the window of its own case. Those that look at the records capture the fixture
  // instead, since the records live in the context.
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string data;  // REG_SZ text, REG_BINARY bytes, or the DWORD in decimal
    Check check;
  } cases[] = {
      {"cmbComPorts", kRegSz, "COM0", [](const frmMain& w) { EXPECT_EQ(w.cmbCOMPorts.Text(), "COM1"); }},
      {"cmbComPorts", kRegSz, "COM12", [](const frmMain& w) { EXPECT_EQ(w.cmbCOMPorts.Text(), "COM1"); }},
      {"cmbComPorts", kRegDword, "3", [this](const frmMain&) { EXPECT_EQ(ctx.settings.MonitorSettings.ComPort, "COM1"); }},
      {"chkTWL", kRegDword, "7", [](const frmMain& w) { EXPECT_EQ(w.chkTWL.Value(), 0); }},
      {"txtLCS", kRegSz, "abc", [](const frmMain& w) { EXPECT_EQ(w.txtLCS.Text(), "0"); }},
      {"txtFirstFalueTime", kRegBinary, "\x0A\xFF",
       [](const frmMain& w) { EXPECT_EQ(w.txtFirstFalueTime.Text(), "0"); }},
      {"txtFirstFalueTime", kRegDword, "4294967295",
       [this](const frmMain& w) {
         EXPECT_EQ(w.txtFirstFalueTime.Text(), "4294967295");
         EXPECT_EQ(ctx.settings.MonitorSettings.FirstFailureTime, 0);  // does not fit: the field keeps its value
       }},
      {"cboShutDownOption", kRegDword, "70000",
       [](const frmMain& w) { EXPECT_EQ(w.cboShutDownOption.ListIndex(), -1); }},
      {"optPowerFailLevel", kRegDword, "999",
       [](const frmMain& w) {
         // 999 is neither 180 nor 215, so neither option may be ticked.
         EXPECT_FALSE(w.optPowerFailLevel[0].Value());
         EXPECT_FALSE(w.optPowerFailLevel[1].Value());
       }},
      {"gVar.ShutDownMode", kRegDword, "2", [this](const frmMain&) { EXPECT_EQ(ctx.settings.gVar.ShutDownMode, 0); }},
      {"gVar.AnimateWindows", kRegDword, "4294967295",
       [this](const frmMain&) { EXPECT_EQ(ctx.settings.gVar.AnimateWindows, 0); }},
      {"txtExecuteProgramm", kRegDword, "5",
       [this](const frmMain&) { EXPECT_EQ(ctx.settings.MonitorSettings.ExecuteProgram, "005"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.data);
    frmMain fresh;
    SetMainWindow(ctx, &fresh);
    reg.mem = MemoryRegistry();
    // Puts the records back to their initial values, so a field the load skips reads 0 and not
    // what an earlier case left there.
    ctx.settings = {};
    PutCurrentVersion();
    if (c.type == kRegDword) {
      // stoul, because 4294967295 does not fit an int.
      PutDword(c.name, static_cast<std::uint32_t>(std::stoul(c.data)));
    } else {
      ASSERT_EQ(reg.mem.CreateKey(kHkeyLocalMachine, kConfigurationKey), kRegOk);
      // Text gets the terminator that REG_SZ data carries, while binary stays as it is: the bytes
      // 0A FF are read as the text "0AFF", which is no number.
      const std::string bytes = c.type == kRegSz ? c.data + '\0' : c.data;
      ASSERT_EQ(reg.mem.SetValue(kHkeyLocalMachine, kConfigurationKey, c.name, {c.type, bytes}),
                kRegOk);
    }

    EXPECT_TRUE(GetRegistrySettings(ctx));
    c.check(fresh);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(endCodes.empty());
    SetMainWindow(ctx, &window);
  }
}

// One load is followed by four edits and restores. The port and the service values come back every
// time; the UPS values come back only if the link is not in boot mode, the window is editable and
// a configuration has been read. Each later case breaks one of these three conditions.
TEST_F(SettingsTest, CancelPutsTheLoadedSettingsBack) {
  PutCurrentVersion();
  PutText("cmbComPorts", "COM3");
  PutDword("txtFirstFalueTime", 30);
  PutDword("txtTWLMin", 4);
  ASSERT_TRUE(GetRegistrySettings(ctx));

  struct Case {
    bool bootMode, editable, readDone, restoresUpsSettings;
  } cases[] = {
      {false, true, true, true},
      {true, true, true, false},
      {false, false, true, false},
      {false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bootMode << c.editable << c.readDone);
    ctx.link.bootMode = c.bootMode;
    window.mEditable = c.editable;
    ctx.configuration.configReadDone = c.readDone;
    // The controls are changed again for every case, since the restore before has already put some
    // of them back.
    ASSERT_TRUE(window.cmbCOMPorts.SetListIndex(4));
    window.txtFirstFalueTime.SetText("99");
    window.txtTWLMin.SetText("9");

    RestoreControlsFromSettings(ctx);

    EXPECT_EQ(window.cmbCOMPorts.Text(), "COM3");
    EXPECT_EQ(window.txtFirstFalueTime.Text(), "30");
    // Where the UPS settings are not restored, the edited 9 must stay, not turn into the loaded 4
    // or an empty box.
    EXPECT_EQ(window.txtTWLMin.Text(), c.restoresUpsSettings ? "4" : "9");
  }
}

}  // namespace
}  // namespace mg::test
