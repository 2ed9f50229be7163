#pragma once
// The settings the program works from, as last loaded or applied, and the
// names of the store values that hold them.
//
// MonitorSettings: the PC-side settings (port, notifications, critical
// alarm, shutdown); the monitoring code works from these fields, never from
// the window's controls. gVar: expert options, only read from the store.
// g_parameterSnapshot: the window's UPS-parameter controls as last read from
// the UPS or filled from the store; Cancel puts them back.
//
// Threading: UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "configuration/ups_parameters.h"

namespace mg {

// Where everything lives in the store.
inline constexpr std::string_view kConfigurationKey = "SOFTWARE\\Tarnwell\\Drivers\\UPS\\Configuration";
inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kUpsStartValue = "UpsStart";

// "language" and "helpfile" defaults: file names with a leading backslash,
// relative to the program directory.
inline constexpr std::string_view kDefaultLanguageFile = "\\languageENG.dll";
inline constexpr std::string_view kDefaultHelpFile = "\\UPSWHATSTHISHELPENG.HLP";

// The arguments the start entry carries.
inline constexpr std::string_view kRunArgument = " /RUN";
inline constexpr std::string_view kDoNothingArgument = " /DONOTHING";

// The exit code of the one fatal start-up path (unusable battery list).
inline constexpr int kAbnormalTerminationExitCode = 3;

struct MonitorSettingsRecord {
  std::string ComPort;                      // cmbCOMPorts text
  std::int16_t UPSinstall = 0;              // chkUPSinstall
  std::int16_t EnableNotifications = 0;     // chkEnableNotifications
  std::int32_t FirstFailureTime = 0;        // txtFirstFalueTime, seconds
  std::int32_t SubsequentFailureTime = 0;   // txtSubsequentFailureTime, seconds
  std::int16_t EnableCriticalAlarm = 0;     // chkEnableCriticalAlarmTime
  std::int32_t CriticalAlarmTime = 0;       // txtCriticalAlarmTime, minutes
  std::int16_t ShutDownAction = 0;          // chkShutDownAction
  std::string ExecuteProgram;               // txtExecuteProgramm
  std::int16_t ShutDownOption = 0;          // cboShutDownOption.ListIndex, -1 for none
  std::int16_t IgnoreMissingUPS = 0;        // chkIgnoreMissingUPS
};

// Expert options, each from the store value "gVar." + field name.
struct GVarRecord {
  std::int32_t ShutDownMode = 0;  // 1 only when the stored value is the number 1
  std::int32_t AnimateWindows = 0;
  std::int32_t DisableIgnoreMissingUPSMessage = 0;
  std::int32_t DisableBlockedInputs = 0;
  std::int32_t EnableSecureInputs = 0;
};

extern MonitorSettingsRecord MonitorSettings;
extern GVarRecord gVar;
extern ParameterSnapshot g_parameterSnapshot;

// true while MonitorSettings.UPSinstall is 1 (GenerateUPSMonitioringFlag).
extern bool g_upsMonitoring;
// The configuration key path. The main window's load sets it; it starts
// with the same path so that a value read or written earlier still lands
// in the configuration key and not at the top of the hive.
extern std::string g_registryKey;
// The "helpfile" setting ("\UPSWHATSTHISHELPENG.HLP" or the German one) and
// the help file the windows' context help uses: the program directory
// followed by it (with '/' in place of the leading backslash).
// (g_languageFile lives with the language layer, support/language.h.)
extern std::string g_helpFile;
extern std::string g_applicationHelpFile;

// The running version as the store keeps it: "major.minor.revision",
// decimal, no leading zeros.
std::string ProgramVersionText();

// Test support: every record and global of this module back to its start
// value.
void ResetSettingsState();

}  // namespace mg
