#pragma once
// The stored settings as one table: every value the settings save writes,
// in the order it writes them, with the main window control that shows it
// (a member of StoredSettingControls, settings/stored_setting_controls.h),
// how the store keeps it, the value the defaults button gives it, the range
// the window's input rules hold it to, and whether a configuration file
// carries it. The load, the save, the export, the import and the defaults
// button all work from this table, so a setting lives in one row.
//
//   order  the save writes the rows top to bottom ("UpsStart" between
//          "cmbAccuType" and "chkTWL"); a configuration file holds the
//          rows marked inFile in the same order; the load fills the
//          controls in this order too (each setting runs its control's
//          handler, which sees the controls set before it)
//   type   check boxes, list indices, numbers and the power-fail level as
//          REG_DWORD; the port, the program path, the version and the start
//          command as REG_SZ
//
// Threading: the table is constant; the functions are UI thread only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "settings/stored_setting_controls.h"

namespace mg {

struct MonitorSettingsRecord;
struct ParameterSnapshot;

enum class SettingKind {
  Version,  // "ProgramVersion": the running version; no control
  Check,    // a check box: 0 or 1
  Number,   // a numeric text box: its number
  Index,    // a list: the index of its choice, -1 for none
  Port,     // the port list: the port's name
  Path,     // the program path: its text
  Level,    // the two power-fail option buttons: 0, 180 or 215
  Start,    // "UpsStart" in the Run key: the start command; no control
};

// What a number beyond its box's largest value becomes: the largest value
// (minutes, notice times) or 0 (seconds), as the window's input rules do.
enum class Over { Largest, Zero };

struct StoredSetting {
  std::string_view name;  // the store's value name, and the file's key
  SettingKind kind;
  std::uint32_t type;     // kRegSz or kRegDword
  CheckBox* StoredSettingControls::*check = nullptr;  // Check
  TextBox* StoredSettingControls::*text = nullptr;    // Number, Path
  ComboBox* StoredSettingControls::*list = nullptr;   // Index, Port
  // The defaults button's value as the control takes it (a check value, a
  // box's text, a list index, a level); nullptr: the button leaves it.
  const char* byDefault = nullptr;
  long largest = 0;  // Number: the box's largest value, 0 for no limit of its own
  Over over = Over::Largest;
  // Index: -1 (nothing chosen) is a state the window runs in and saves, so
  // its own file must take it again.
  bool noneAllowed = false;
  bool inFile = false;  // a configuration file carries it
  // The record field the program works from between a load or Apply and
  // the next (Cancel puts it back into the control): one of MonitorSettings
  // or of the parameter snapshot; none for the power-fail level, whose
  // snapshot depends on the firmware.
  std::int16_t MonitorSettingsRecord::*monitorFlag = nullptr;   // Check, Index
  std::int32_t MonitorSettingsRecord::*monitorNumber = nullptr; // Number
  std::string MonitorSettingsRecord::*monitorText = nullptr;    // Port, Path
  std::int16_t ParameterSnapshot::*snapshot = nullptr;          // Check, Number, Index
};

// Every stored setting, in the save's order.
std::span<const StoredSetting> StoredSettings();

// The row of `name`; the table must have it (a name that is not there is a
// programming error and aborts).
const StoredSetting& StoredSettingNamed(std::string_view name);
// Its position in StoredSettings().
std::size_t StoredSettingIndex(std::string_view name);

// The control of a row of kind Check, Number or Path, Index or Port.
inline CheckBox& CheckOf(const StoredSettingControls& w, const StoredSetting& s) { return *(w.*s.check); }
inline TextBox& TextOf(const StoredSettingControls& w, const StoredSetting& s) { return *(w.*s.text); }
inline ComboBox& ListOf(const StoredSettingControls& w, const StoredSetting& s) { return *(w.*s.list); }

// Shows the row's default in its control (through the control, so its
// handler runs). Nothing for a row without a default.
void ShowDefault(StoredSettingControls& w, const StoredSetting& s);

// The values the defaults button puts into the main window, and the
// first-run rule that uses them. Each assignment goes through the control,
// so its change or click handler runs, in the order below. The port, the
// battery type and the language are not touched; nothing is stored.
//
// txtTWLMin "0", txtTWLSec "10", txtSDTMin "5", txtSDTSec "0", txtPOTMin
// "2", txtPOTSec "0", txtLCS "800", optPowerFailLevel(1) cleared then (0)
// selected, txtFirstFalueTime "5", txtSubsequentFailureTime "60",
// txtCriticalAlarmTime "2", cboShutDownOption index 1, chkUPSinstall 0,
// chkEnableNotifications 1, chkEnableCriticalAlarmTime 1, chkShutDownAction
// 0, txtExecuteProgramm "", chkIgnoreMissingUPS 0, chkPOT 1, chkSDT 1,
// chkTWL 1.
void SetDefaultValues(StoredSettingControls& w);

// The operation of the defaults button: its click handler when one is
// installed, SetDefaultValues otherwise.
void RunDefaultValuesButton(StoredSettingControls& w);

}  // namespace mg
