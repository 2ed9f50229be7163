#pragma once
// The values the defaults button puts into the main window, and the
// first-run rule that uses them. Each assignment goes through the control,
// so its change or click handler runs, in the order below. The port, the
// battery type and the language are not touched; nothing is stored.
//
// Threading: UI thread only.

namespace mg {

class frmMain;

// txtTWLMin "0", txtTWLSec "10", txtSDTMin "5", txtSDTSec "0", txtPOTMin
// "2", txtPOTSec "0", txtLCS "800", optPowerFailLevel(1) cleared then (0)
// selected, txtFirstFalueTime "5", txtSubsequentFailureTime "60",
// txtCriticalAlarmTime "2", cboShutDownOption index 1, chkUPSinstall 0,
// chkEnableNotifications 1, chkEnableCriticalAlarmTime 1, chkShutDownAction
// 0, txtExecuteProgramm "", chkIgnoreMissingUPS 0, chkPOT 1, chkSDT 1,
// chkTWL 1.
void SetDefaultValues(frmMain& w);

// The operation of the defaults button: its click handler when one is
// installed, SetDefaultValues otherwise.
void RunDefaultValuesButton(frmMain& w);

}  // namespace mg
