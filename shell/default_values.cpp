#include "shell/default_values.h"

#include <string>

#include "configuration/ups_parameters.h"
#include "shell/frm_main.h"

namespace mg {

namespace {

// Default times in seconds; the seconds boxes get what is left after the
// whole minutes.
constexpr int kTwlDefault = 10;
constexpr int kSdtDefault = 300;
constexpr int kPotDefault = 120;

void SetTime(TextBox& minutes, TextBox& seconds, int total, int wholeMinutes) {
  minutes.SetText(std::to_string(wholeMinutes));
  seconds.SetText(std::to_string(total - wholeMinutes * 60));
}

}  // namespace

void SetDefaultValues(frmMain& w) {
  SetTime(w.txtTWLMin, w.txtTWLSec, kTwlDefault, 0);
  SetTime(w.txtSDTMin, w.txtSDTSec, kSdtDefault, 5);
  SetTime(w.txtPOTMin, w.txtPOTSec, kPotDefault, 2);
  w.txtLCS.SetText(std::string(kDefaultLcs));
  w.optPowerFailLevel[1].SetValue(false);
  w.optPowerFailLevel[0].SetValue(true);
  w.txtFirstFalueTime.SetText("5");
  w.txtSubsequentFailureTime.SetText("60");
  w.txtCriticalAlarmTime.SetText("2");
  (void)w.cboShutDownOption.SetListIndex(1);  // the design has three items
  w.chkUPSinstall.SetValue(0);
  w.chkEnableNotifications.SetValue(1);
  w.chkEnableCriticalAlarmTime.SetValue(1);
  w.chkShutDownAction.SetValue(0);
  w.txtExecuteProgramm.SetText("");
  w.chkIgnoreMissingUPS.SetValue(0);
  w.chkPOT.SetValue(1);
  w.chkSDT.SetValue(1);
  w.chkTWL.SetValue(1);
}

void RunDefaultValuesButton(frmMain& w) {
  // The handler itself, not Click(): the button may be disabled (tray
  // monitoring on) and the first-run rule must still reset the window.
  if (w.cmdDefaultValues.OnClick) {
    w.cmdDefaultValues.OnClick();
  } else {
    SetDefaultValues(w);
  }
}

}  // namespace mg
