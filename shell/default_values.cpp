#include "shell/default_values.h"

#include <string_view>

#include "settings/stored_settings.h"
#include "shell/frm_main.h"

namespace mg {

namespace {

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

void SetDefaultValues(frmMain& w) {
  // The values are the stored settings' defaults.
  for (std::string_view name : kDefaultOrder) ShowDefault(w, StoredSettingNamed(name));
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
