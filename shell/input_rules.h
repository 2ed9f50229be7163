#pragma once
// The input rules of the main window's settings: which keys the fields take,
// the range each time field is held to while it changes, the two fields
// checked when they are left (critical alarm time, charging current), the
// monitoring options that follow their check boxes, and the final check
// before anything is stored.
//
// Every correction shows its message (a box on the main window with the
// program's title) and puts the corrected value into the control, so the
// control's own handlers run again with a value in range. Values set by
// code (stored settings, a read of the UPS, the defaults) pass through the
// same handlers.
//
// Threading: UI thread only.

#include <string>

namespace mg {

struct AppContext;
class frmMain;
class TextBox;

// Key-press filter of the number fields: backspace (8) and the digits pass;
// every other character is dropped (keyAscii = 0). Pasted text is not
// filtered; the range rules catch it.
void FilterDigitKey(int& keyAscii);

// The change rule of one of the six minutes and seconds fields: with v the
// number at the start of its text (0 when none), v < 0 or v > the field's
// maximum shows the field's message and sets the replacement text:
//
//   field       max  message (minutes: a CR CR b max c; seconds: a CR CR b)  text
//   txtTWLMin    15  1041 1042 1043                                           "15"
//   txtTWLSec    59  1044 1045                                                "0"
//   txtSDTMin   165  1036 1037 1038                                           "165"
//   txtSDTSec    59  1039 1040                                                "0"
//   txtPOTMin    15  1031 1032 1033                                           "15"
//   txtPOTSec    59  1034 1035                                                "0"
//
// Information icon. Nothing happens for any other text box.
void TimeFieldChanged(AppContext& ctx, TextBox& field);

// While chkSDT is ticked the critical alarm must end before the UPS's own
// switch-off delay. When text's number is negative or not below the SDT
// minutes: text becomes the SDT minutes less one (never below 0), ok is
// true, the focus goes to txtCriticalAlarmTime and message 1046/1047/1048
// is shown, unless the same warning was shown less than a second ago (the
// up-down change and the lose-focus handler often fire for one edit).
// Otherwise ok is false and text stays.
void ValidateCriticalAlarmTime(AppContext& ctx, std::string& text, bool& ok);

// The charging current must lie in the selected battery type's range
// LoadCurrentLow..LoadCurrentHigh (both valid). Outside it: message
// 1028/1029/1030 with the two limits, text becomes the nearer limit (the
// upper one above the range, the lower one otherwise), ok is true and the
// focus goes to txtLCS. With no battery type selected, or within range, ok
// is false and text stays.
void ValidateLoadCurrent(AppContext& ctx, std::string& text, bool& ok);

// The monitoring options follow their check boxes (the up-down arrows go
// with their text boxes): without chkUPSinstall every option is disabled;
// with it the notification times follow chkEnableNotifications, the alarm
// time, shutdown option, program check box and missing-UPS option follow
// chkEnableCriticalAlarmTime, and the program path and its browse button
// also need chkShutDownAction. Values of disabled controls stay.
void EnableDependentControls(frmMain& w);

// The check before anything is stored, on the fresh MonitorSettings:
//   1. txtLCS is cut down to tens ("805" -> "800"). A charging current
//      outside the battery type's range (or no number at all) is corrected
//      with the message of ValidateLoadCurrent and refuses the input, so
//      the user sees the value that would be sent.
//   2. Monitoring and critical alarm on, chkSDT ticked and the SDT minutes
//      not above the alarm minutes: message 1055 (exclamation), refused.
//   3. chkShutDownAction on and the program path empty or not an existing
//      file: message 1058 (exclamation), refused.
// All checks run, so several messages may come from one call. true when
// nothing was refused.
bool CheckInputValid(AppContext& ctx);

// Installs the key filters, change, lose-focus and click handlers above on
// ctx.main's controls, and CheckInputValid as ctx.hooks.checkInputValid.
void AttachInputRules(AppContext& ctx);

}  // namespace mg
