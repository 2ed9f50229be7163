#pragma once
// mainsguardctl's own messages. They come from the language tables, as the
// window's do, so that every line of one run is in the language the
// settings name. Usage errors and --help come before any settings are
// read and stay English.
//
// A text holds %1 ... %9 where Tr puts its arguments.

#include <string>
#include <vector>

namespace mg::ctl {

enum CtlText : int {
  // Verbs: the UPS, the outcome, what stood in the way.
  kTxtNoAnswer = 3000,             // the UPS does not answer on %1
  kTxtBootLoader = 3001,           // the UPS on %1 is in its boot loader ...
  kTxtInterrupted = 3002,
  kTxtUnanswered = 3003,
  kTxtReadFailed = 3004,
  kTxtReadFailedNothingWritten = 3005,
  kTxtNothingWritten = 3006,       // %1; nothing was written
  kTxtNoPowerFailLevel = 3007,
  kTxtNoSuchBattery = 3008,        // %1 battery name
  kTxtValuesRefused = 3009,
  kTxtDidNotTake = 3010,           // %1=%2 ... %3 what the UPS has
  kTxtNothing = 3011,
  kTxtConnectionLost = 3012,
  kTxtTimeOutOfRange = 3013,       // %1 name, %2 value, %3 largest
  kTxtCurrentSteps = 3014,         // %1 value
  kTxtCurrentOutsideType = 3015,   // %1 value, %2 low, %3 high, %4 type
  kTxtUpsCurrentOutsideType = 3016,  // %1 UPS's value, %2 low, %3 high, %4 type, %5 nearest
  kTxtOrBatteryType = 3017,        // %1 a type whose range holds it
  kTxtListBatteries = 3018,
  kTxtExportFailed = 3019,         // %1 file
  kTxtImportRefused = 3020,        // %1 file
  kTxtImportValuesRefused = 3021,
  kTxtImportStoredOnly = 3022,
  kTxtImportDone = 3023,           // %1 file
  kTxtNoBatteryTypes = 3024,
  kTxtQuestionYes = 3025,
  kTxtQuestionNotAnswered = 3026,
  kTxtAnotherMonitor = 3027,       // %1 root
  kTxtStartEnded = 3028,
  kTxtNoModemLines = 3029,         // %1 port
  // The monitor's journal.
  kTxtMonitoringOn = 3040,         // %1 port, %2 root
  kTxtMonitoringOnNoUps = 3041,    // %1 port, %2 root
  kTxtMonitoringOff = 3042,
  kTxtMonitoringEnded = 3043,
  kTxtConnected = 3044,            // %1 port, %2 firmware
  kTxtLost = 3045,                 // %1 port
  kTxtMainsFailed = 3046,
  kTxtMainsReturned = 3047,
  kTxtCriticalBegan = 3048,
  kTxtCriticalEnded = 3049,
  kTxtCountdown = 3050,            // %1 clock time, %2 duration
  kTxtProgramStarted = 3051,       // %1 path
  kTxtProgramNotStarted = 3052,    // %1 path, %2 reason
  kTxtProgramEnded = 3053,         // %1 status
  kTxtProgramSignalled = 3054,     // %1 signal
  kTxtProgramKilled = 3055,
  kTxtShutdownRequested = 3056,    // %1 mode's words, %2 mode number
  kTxtModePlain = 3057,
  kTxtModeForced = 3058,
  kTxtDryRunRecord = 3059,         // %1 path
  kTxtShutdownFailed = 3060,       // %1 reason
  kTxtProgramEndedQuietly = 3061,
  // The NUT server.
  kTxtServing = 3070,              // %1 UPS name, %2 addresses
  kTxtNutUsers = 3071,             // %1 problem
  kTxtNutCannotListen = 3072,      // %1 reason
  kTxtFsdNobody = 3073,
  kTxtFsdWaiting = 3074,           // %1 seconds, %2 count
  kTxtSecondariesGone = 3075,
  kTxtSecondariesStay = 3076,      // %1 count, %2 seconds
  kTxtUsersMissing = 3077,         // %1 path
  kTxtUsersUnsafe = 3078,          // %1 path
  kTxtUsersUnreadable = 3079,      // %1 path, %2 reason
  kTxtSettingOutside = 3081,       // %1 name=value, %2 low, %3 high, %4 default
  kTxtSettingBadAddress = 3082,    // %1 name, %2 reason
  kTxtLoopbackOnly = 3083,
  kTxtSettingBadName = 3084,       // %1 name, %2 value
  kTxtFsdWaitingOne = 3085,        // %1 seconds
  // The metrics endpoint.
  kTxtServingMetrics = 3600,       // %1 addresses
  kTxtMetricsCannotListen = 3601,  // %1 reason
  // The firmware upgrade.
  kTxtUpgradeNotConnected = 3090,  // %1 port
  kTxtUpgradeNoStart = 3091,
  kTxtUpgradeCancelled = 3092,
  kTxtUpgradeRefused = 3093,
  kTxtUpgradeNoAnswer = 3094,
  kTxtUpgradeNotConfirmed = 3095,
  kTxtUpgradeLineLost = 3096,      // %1 port
  kTxtUpgradeInterrupted = 3097,
  kTxtUpgradeNotUpgradable = 3098, // %1 port, %2 firmware
  kTxtUpgradeImageRefused = 3099,
  kTxtUpgradeComplete = 3100,
  kTxtUpgradeCancelling = 3101,
};

// The text of id with %1 ... %9 replaced by args. A table without the text
// gives "[id]" and the arguments, so that nothing said is lost.
std::string Tr(int id, const std::vector<std::string>& args = {});

}  // namespace mg::ctl
