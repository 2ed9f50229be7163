#pragma once
// The records of the settings the program works from (one of each per run,
// in SettingsState: settings/settings_state.h), and where the store keeps
// them.

#include <cstdint>
#include <string>
#include <string_view>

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

// The running version as the store keeps it: "major.minor.revision",
// decimal, no leading zeros.
std::string ProgramVersionText();

}  // namespace mg
