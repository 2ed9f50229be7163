// The settings work from their own context: a SettingsContext with control
// groups of the test's own (the service tab's controls declared here, the
// lower layers' groups as they are) and SettingsEvents and ConnectionEvents
// of the test's, no AppContext, no main window and no Session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/ups_settings_controls.h"
#include "platform/controls.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/ini_profile.h"
#include "protocol/port_controls.h"
#include "protocol/status_controls.h"
#include "protocol/window_buttons.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_context.h"
#include "settings/settings_records.h"
#include "settings/stored_setting_controls.h"
#include "settings/stored_settings.h"

namespace mg::test {
namespace {

// One object answers both interfaces, so calls keeps their common order, which the tests compare
// as a whole. EndProcess only records and returns, so the load's own return value has to tell the
// caller to stop. The battery reads and UpsMonitoringOn give fixed answers and leave no entry.
class RecordingEvents : public SettingsEvents, public ConnectionEvents {
 public:
  void EndProcess(int exitCode) override { calls.push_back("end " + std::to_string(exitCode)); }
  bool ServiceWasRunning() override {
    calls.push_back("service?");
    return serviceRan;
  }
  std::int32_t ReadBatteryStatus(bool) override { return 0; }
  std::int32_t ReadResetBatteryStatus(bool) override { return 0; }
  void ShowTrayState(int icon, int tipId) override {
    calls.push_back("tray " + std::to_string(icon) + "/" + std::to_string(tipId));
  }
  bool UpsMonitoringOn() const override { return false; }

  // The answer ServiceWasRunning gives; a test sets it before the load, which asks during its run.
  bool serviceRan = false;
  std::vector<std::string> calls;
};

// The service tab's stored controls, as a window above the settings keeps
// them.
struct ServiceTab {
  CheckBox chkUPSinstall{"chkUPSinstall"};
  CheckBox chkEnableNotifications{"chkEnableNotifications"};
  TextBox txtFirstFalueTime{"txtFirstFalueTime"};
  TextBox txtSubsequentFailureTime{"txtSubsequentFailureTime"};
  CheckBox chkEnableCriticalAlarmTime{"chkEnableCriticalAlarmTime"};
  TextBox txtCriticalAlarmTime{"txtCriticalAlarmTime"};
  CheckBox chkShutDownAction{"chkShutDownAction"};
  TextBox txtExecuteProgramm{"txtExecuteProgramm"};
  ComboBox cboShutDownOption{"cboShutDownOption"};
  CheckBox chkIgnoreMissingUPS{"chkIgnoreMissingUPS"};
};

// One set of controls and the pointers the settings reach them through.
struct Controls {
  // The list entries go in first because the stored option and battery type select by index, and a
  // list without entries has nothing to select.
  Controls() {
    for (const char* option : {"0", "1", "2"}) service.cboShutDownOption.AddItem(option);
    for (const char* type : {"0", "1", "2", "3"}) ups.cmbAccuType.AddItem(type);
    // These pointers lead to the neighbouring members of the same object. A copied Controls would
    // still point into the original, so an instance has to be used where it was built.
    StoredSettingControls& c = stored;
    c.chkUPSinstall = &service.chkUPSinstall;
    c.chkEnableNotifications = &service.chkEnableNotifications;
    c.txtFirstFalueTime = &service.txtFirstFalueTime;
    c.txtSubsequentFailureTime = &service.txtSubsequentFailureTime;
    c.chkEnableCriticalAlarmTime = &service.chkEnableCriticalAlarmTime;
    c.txtCriticalAlarmTime = &service.txtCriticalAlarmTime;
    c.chkShutDownAction = &service.chkShutDownAction;
    c.txtExecuteProgramm = &service.txtExecuteProgramm;
    c.cboShutDownOption = &service.cboShutDownOption;
    c.chkIgnoreMissingUPS = &service.chkIgnoreMissingUPS;
    c.cmbCOMPorts = &ports.cmbCOMPorts;
    c.cmbAccuType = &ups.cmbAccuType;
    c.chkTWL = &ups.chkTWL;
    c.txtTWLMin = &ups.txtTWLMin;
    c.txtTWLSec = &ups.txtTWLSec;
    c.chkSDT = &ups.chkSDT;
    c.txtSDTMin = &ups.txtSDTMin;
    c.txtSDTSec = &ups.txtSDTSec;
    c.chkPOT = &ups.chkPOT;
    c.txtPOTMin = &ups.txtPOTMin;
    c.txtPOTSec = &ups.txtPOTSec;
    c.txtLCS = &ups.txtLCS;
    c.optPowerFailLevel = &ups.optPowerFailLevel;
    c.cmdDefaultValues = &buttons.cmdDefaultValues;
    c.editable = &editable;
  }

  ServiceTab service;
  UpsSettingsControls ups;
  PortControls ports;
  WindowButtons buttons;
  // Handed over by address, so the settings see the flag as it is at the time of each call.
  bool editable = true;
  StoredSettingControls stored;
};

class SettingsAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg-settings-context-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Both load-current ranges contain the default of 800, so a first load has no reason to show a
    // dialog. The stream is unnamed and closes with the statement, before any load opens the file.
    std::ofstream(dir + "/upsconfig.cfg")
        << "[BATTERY]\nNrOfEntries=2\nBatteryName0=A\nLoadCurrentLow0=500\nLoadCurrentHigh0=2880\n"
        << "BatteryName1=B\nLoadCurrentLow1=500\nLoadCurrentHigh1=2880\n";
    system.programDirectory = dir;
    system.programPath = "/usr/bin/mainsguard";
    // The load sets a picture in the connection panel, so the bar gets its panels beforehand.
    statusBar.stbStatusBar.SetPanelCount(3);
    Wire(first);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Calling this again swaps only the controls; the registry, catalogue, events and records stay
  // the same. That is how a test loads one store into a second window. The context keeps plain
  // pointers, so the controls must live for as long as it is used.
  void Wire(Controls& controls) {
    ctx.storedControls = &controls.stored;
    ctx.upsSettings = &controls.ups;
    ctx.ports = &controls.ports;
    ctx.buttons = &controls.buttons;
    ctx.statusBar = &statusBar;
    ctx.registry = &registry;
    ctx.autostart = &autostart;
    ctx.profile = &profile;
    ctx.system = &system;
    ctx.dialogs = &dialogs;
    ctx.catalogue = &catalogue;
    ctx.settingsEvents = &events;
    ctx.connectionEvents = &events;
  }
  // Goes through ReadRegistryValue, so a DWORD comes back as padded text: 17 is expected as "017".
  std::string Stored(std::string_view name) {
    return ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name);
  }

  std::string dir;
  MemoryRegistry registry;
  FakeAutostart autostart;
  IniProfile profile;
  FakeSystemInfo system;
  FakeDialogs dialogs;
  BatteryCatalogue catalogue;
  StatusBarControls statusBar;
  RecordingEvents events;
  Controls first;
  SettingsContext ctx;
};

// A first load stores the defaults; what the controls then say is saved
// and a load into other controls shows it again, the service tab's values
// with the UPS tab's.
TEST_F(SettingsAlone, LoadSaveAndLoadAgainThroughTheContextsOwnControls) {
  ASSERT_TRUE(GetRegistrySettings(ctx));
  // The exact list also fixes the order: the service is asked about before the tray shows its
  // state.
  EXPECT_EQ(events.calls, (std::vector<std::string>{"service?", "tray 2/1401"}));
  EXPECT_EQ(Stored("txtFirstFalueTime"), "005");
  EXPECT_EQ(first.ports.cmbCOMPorts.Text(), "COM1");
  // The default type is index 1 and counting starts at 0, so the second catalogue entry is shown.
  EXPECT_EQ(first.ups.cmbAccuType.Text(), "B");
  EXPECT_EQ(statusBar.stbStatusBar.PanelAt(kPanelConnection).picture, kPictureNotConnected);

  first.service.txtFirstFalueTime.SetText("17");
  first.service.chkUPSinstall.SetValue(1);
  first.ups.txtSDTMin.SetText("9");
  (void)first.ports.cmbCOMPorts.SetListIndex(3);
  // The outcome reports the stored values and the autostart entry separately, so both are checked.
  const SaveOutcome saved = SaveRegistrySettings(ctx);
  EXPECT_TRUE(saved.stored);
  EXPECT_TRUE(saved.autostartWritten);
  EXPECT_EQ(Stored("txtFirstFalueTime"), "017");
  EXPECT_EQ(Stored("chkUPSinstall"), "001");
  EXPECT_EQ(Stored("cmbComPorts"), "COM4");

  // These controls have never held the edited values, so whatever they show after the load came
  // out of the registry.
  Controls second;
  Wire(second);
  ASSERT_TRUE(GetRegistrySettings(ctx));
  EXPECT_EQ(second.service.txtFirstFalueTime.Text(), "17");
  EXPECT_EQ(second.service.chkUPSinstall.Value(), 1);
  EXPECT_EQ(second.ups.txtSDTMin.Text(), "9");
  EXPECT_EQ(second.ports.cmbCOMPorts.Text(), "COM4");
  EXPECT_EQ(ctx.settings.MonitorSettings.FirstFailureTime, 17);
  EXPECT_EQ(ctx.settings.MonitorSettings.ComPort, "COM4");
  EXPECT_TRUE(ctx.settings.upsMonitoring);
  EXPECT_TRUE(dialogs.boxes.empty());
}

// The two questions the load puts to the run above it: a service that had
// the port leaves tray monitoring unticked, and a battery list that cannot
// be used ends the run.
TEST_F(SettingsAlone, AsksItsEventsAboutTheServiceAndToEndTheRun) {
  // Without the current version in the store, the load would treat this as a first run and reset
  // chkUPSinstall, and the check of the stored 001 below would fail.
  SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, "ProgramVersion", kRegSz,
                    ProgramVersionText());
  SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, "chkUPSinstall", kRegDword, 1LL);
  events.serviceRan = true;
  LoadRegistrySettings(ctx);
  // Only the control is unticked; the stored 1 stays, so the user's choice is not lost while the
  // service runs.
  EXPECT_EQ(first.service.chkUPSinstall.Value(), 0);
  EXPECT_EQ(Stored("chkUPSinstall"), "001");

  // A stored battery type that a missing catalogue cannot offer.
  std::filesystem::remove(dir + "/upsconfig.cfg");
  SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, "cmbAccuType", kRegDword, 1LL);
  // Drops the entries of the first load, because the comparison below covers the whole list.
  events.calls.clear();
  Controls other;
  Wire(other);
  EXPECT_FALSE(GetRegistrySettings(ctx));
  // No tray entry follows the end: the load stops there and returns false instead of going on to
  // show a state.
  EXPECT_EQ(events.calls,
            (std::vector<std::string>{"service?", "end " + std::to_string(kAbnormalTerminationExitCode)}));
  ASSERT_EQ(dialogs.boxes.size(), 1u);
}

}  // namespace
}  // namespace mg::test
