/*
 * Holds the constant table of stored settings and puts their defaults into the main window's
 * controls. A row can tie a stored name to a control, a default and a settings record field
 * through member pointers, so one table serves whichever StoredSettingControls is passed in. The
 * defaults path takes names from a separate order list, finds each row by name and assigns its
 * default through the control, whose handler then runs, so that list decides what the handlers
 * see. Nothing here writes to the store.
 */
#include "settings/stored_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "configuration/ups_parameters.h"
#include "platform/controls.h"
#include "platform/registry.h"
#include "settings/settings_records.h"
#include "support/text_number.h"

namespace mg {

namespace {

using K = SettingKind;

// clang-format off
const StoredSetting kStoredSettings[] = {
    {.name = "ProgramVersion", .kind = K::Version, .type = kRegSz},
    {.name = "chkUPSinstall", .kind = K::Check, .type = kRegDword, .check = &StoredSettingControls::chkUPSinstall,
     .byDefault = "0", .inFile = true,
     .monitorFlag = &MonitorSettingsRecord::UPSinstall},
    {.name = "cmbComPorts", .kind = K::Port, .type = kRegSz, .list = &StoredSettingControls::cmbCOMPorts, .inFile = true,
     .monitorText = &MonitorSettingsRecord::ComPort},
    {.name = "chkEnableNotifications", .kind = K::Check, .type = kRegDword,
     .check = &StoredSettingControls::chkEnableNotifications, .byDefault = "1", .inFile = true,
     .monitorFlag = &MonitorSettingsRecord::EnableNotifications},
    {.name = "txtFirstFalueTime", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtFirstFalueTime,
     .byDefault = "5", .largest = 999, .inFile = true,
     .monitorNumber = &MonitorSettingsRecord::FirstFailureTime},
    {.name = "txtSubsequentFailureTime", .kind = K::Number, .type = kRegDword,
     .text = &StoredSettingControls::txtSubsequentFailureTime, .byDefault = "60", .largest = 999, .inFile = true,
     .monitorNumber = &MonitorSettingsRecord::SubsequentFailureTime},
    {.name = "chkEnableCriticalAlarmTime", .kind = K::Check, .type = kRegDword,
     .check = &StoredSettingControls::chkEnableCriticalAlarmTime, .byDefault = "1", .inFile = true,
     .monitorFlag = &MonitorSettingsRecord::EnableCriticalAlarm},
    {.name = "txtCriticalAlarmTime", .kind = K::Number, .type = kRegDword,
     .text = &StoredSettingControls::txtCriticalAlarmTime, .byDefault = "2", .largest = 99, .inFile = true,
     .monitorNumber = &MonitorSettingsRecord::CriticalAlarmTime},
    {.name = "chkShutDownAction", .kind = K::Check, .type = kRegDword, .check = &StoredSettingControls::chkShutDownAction,
     .byDefault = "0", .inFile = true,
     .monitorFlag = &MonitorSettingsRecord::ShutDownAction},
    {.name = "txtExecuteProgramm", .kind = K::Path, .type = kRegSz, .text = &StoredSettingControls::txtExecuteProgramm,
     .byDefault = "", .inFile = true,
     .monitorText = &MonitorSettingsRecord::ExecuteProgram},
    {.name = "cboShutDownOption", .kind = K::Index, .type = kRegDword, .list = &StoredSettingControls::cboShutDownOption,
     .byDefault = "1", .inFile = true,
     .monitorFlag = &MonitorSettingsRecord::ShutDownOption},
    {.name = "chkIgnoreMissingUPS", .kind = K::Check, .type = kRegDword,
     .check = &StoredSettingControls::chkIgnoreMissingUPS, .byDefault = "0", .inFile = true,
     .monitorFlag = &MonitorSettingsRecord::IgnoreMissingUPS},
    // No battery type: the window sends no battery-type values then.
    {.name = "cmbAccuType", .kind = K::Index, .type = kRegDword, .list = &StoredSettingControls::cmbAccuType,
     .noneAllowed = true, .inFile = true,
     .snapshot = &ParameterSnapshot::BatteryTypeIndex},
    {.name = kUpsStartValue, .kind = K::Start, .type = kRegSz},
    {.name = "chkTWL", .kind = K::Check, .type = kRegDword, .check = &StoredSettingControls::chkTWL, .byDefault = "1",
     .inFile = true,
     .snapshot = &ParameterSnapshot::TwlOn},
    {.name = "txtTWLMin", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtTWLMin, .byDefault = "0",
     .largest = 15, .inFile = true,
     .snapshot = &ParameterSnapshot::TwlMinutes},
    {.name = "txtTWLSec", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtTWLSec,
     .byDefault = "10", .largest = 59, .over = Over::Zero, .inFile = true,
     .snapshot = &ParameterSnapshot::TwlSeconds},
    {.name = "chkSDT", .kind = K::Check, .type = kRegDword, .check = &StoredSettingControls::chkSDT, .byDefault = "1",
     .inFile = true,
     .snapshot = &ParameterSnapshot::SdtOn},
    {.name = "txtSDTMin", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtSDTMin, .byDefault = "5",
     .largest = 165, .inFile = true,
     .snapshot = &ParameterSnapshot::SdtMinutes},
    {.name = "txtSDTSec", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtSDTSec,
     .byDefault = "0", .largest = 59, .over = Over::Zero, .inFile = true,
     .snapshot = &ParameterSnapshot::SdtSeconds},
    {.name = "chkPOT", .kind = K::Check, .type = kRegDword, .check = &StoredSettingControls::chkPOT, .byDefault = "1",
     .inFile = true,
     .snapshot = &ParameterSnapshot::PotOn},
    {.name = "txtPOTMin", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtPOTMin, .byDefault = "2",
     .largest = 15, .inFile = true,
     .snapshot = &ParameterSnapshot::PotMinutes},
    {.name = "txtPOTSec", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtPOTSec,
     .byDefault = "0", .largest = 59, .over = Over::Zero, .inFile = true,
     .snapshot = &ParameterSnapshot::PotSeconds},
    // The load current's range is the selected battery type's.
    {.name = "txtLCS", .kind = K::Number, .type = kRegDword, .text = &StoredSettingControls::txtLCS,
     .byDefault = kDefaultLcs.data(), .inFile = true,
     .snapshot = &ParameterSnapshot::LCS},
    {.name = "optPowerFailLevel", .kind = K::Level, .type = kRegDword, .byDefault = "180", .inFile = true},
};
// clang-format on

// The order the defaults go in: each assignment runs its control's handler,
// and the handlers of the check boxes see the times already in place.
constexpr std::string_view kDefaultOrder[] = {
    "txtTWLMin",         "txtTWLSec",          "txtSDTMin",
    "txtSDTSec",         "txtPOTMin",          "txtPOTSec",
    "txtLCS",            "optPowerFailLevel",  "txtFirstFalueTime",
    "txtSubsequentFailureTime", "txtCriticalAlarmTime", "cboShutDownOption",
    "chkUPSinstall",     "chkEnableNotifications", "chkEnableCriticalAlarmTime",
    "chkShutDownAction", "txtExecuteProgramm", "chkIgnoreMissingUPS",
    "chkPOT",            "chkSDT",             "chkTWL",
};

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run, and
// SaveRegistrySettings writes the values in its order.
std::span<const StoredSetting> StoredSettings() { return kStoredSettings; }

// A linear search with an exact, case-sensitive match: "cmbComPorts" is found, although the
// control's member is spelled cmbCOMPorts. Positions count from 0, so "ProgramVersion" gives 0 and
// "chkUPSinstall" gives 1. Inserting a row shifts the positions of the rows after it.
std::size_t StoredSettingIndex(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kStoredSettings); ++i)
    if (kStoredSettings[i].name == name) return i;
  // A string_view need not end in a null character, so its length goes along as the precision of
  // %.*s, which must be an int.
  std::fprintf(stderr, "no stored setting named %.*s\n", static_cast<int>(name.size()), name.data());
  // Because a missing name ends the process here, callers can index the table with the result
  // without checking it.
  std::abort();
}

// The reference points into the static table, so callers may keep it.
const StoredSetting& StoredSettingNamed(std::string_view name) {
  return kStoredSettings[StoredSettingIndex(name)];
}

// Converts the default's text to what the row's kind of control takes. The row's largest and over
// limits are not applied here, so a default in the table has to lie within them already.
void ShowDefault(StoredSettingControls& w, const StoredSetting& s) {
  // The test is on the pointer, since building a std::string from nullptr is undefined behaviour.
  // An empty text still counts as a default and goes on to the control.
  if (s.byDefault == nullptr) return;
  const std::string value = s.byDefault;
  switch (s.kind) {
    case K::Check: CheckOf(w, s).SetValue(TextToInt(value)); break;
    // Text boxes take the default unconverted: "60" for txtSubsequentFailureTime goes in as text.
    case K::Number:
    case K::Path: TextOf(w, s).SetText(value); break;
    // A list's default is an index, not an entry's text: "1" for cboShutDownOption becomes
    // SetListIndex(1), whose result is dropped. The port row has no default and has returned
    // above; one given to it would be read as an index too.
    case K::Index:
    case K::Port: (void)ListOf(w, s).SetListIndex(TextToInt(value)); break;
    // The level is spread over two option buttons, so it is reached through optPowerFailLevel and
    // not through a member pointer in the row; "180" is passed on as the number 180.
    case K::Level:
      ShowPowerFailLevel((*w.optPowerFailLevel)[0], (*w.optPowerFailLevel)[1], TextToInt(value));
      break;
    // These kinds have no control to fill, and their rows carry no default.
    case K::Version:
    case K::Start: break;
  }
}

// Walks kDefaultOrder, not the table, so a default added to a row reaches the window from here
// only when its name is listed there too, and a listed name without a row aborts. For example,
// "txtTWLSec" finds its row and puts "10" into the box before chkTWL, last in the list, is set to
// 1.
void SetDefaultValues(StoredSettingControls& w) {
  // The values are the stored settings' defaults.
  for (std::string_view name : kDefaultOrder) ShowDefault(w, StoredSettingNamed(name));
}

// Needs cmdDefaultValues to be set, as it is dereferenced at once. An installed handler replaces
// the plain defaults completely, so it has to set them itself, and by SetDefaultValues: calling
// this function from it would recurse without end.
void RunDefaultValuesButton(StoredSettingControls& w) {
  // The handler itself, not Click(): the button may be disabled (tray
  // monitoring on) and the first-run rule must still reset the window.
  if (w.cmdDefaultValues->OnClick) {
    w.cmdDefaultValues->OnClick();
  } else {
    SetDefaultValues(w);
  }
}

}  // namespace mg
