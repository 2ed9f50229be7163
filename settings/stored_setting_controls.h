#pragma once
// The main window's controls that the stored-settings table reads and
// writes (settings/stored_settings.h), as one group of pointers that the
// window fills when it is built.
//
// The controls live in groups of several layers: the UPS settings tab
// (UpsSettingsControls, configuration/), the port list and the buttons
// (protocol/) and the service tab (MonitoringControls, monitoring/, above
// this folder). The table names each control by one member pointer, so
// its rows need one class that holds them all; a group of pointers gives
// that without this folder knowing the window or the monitoring's group,
// and leaves every control declared where the module that drives it works
// with it. The window (shell/frm_main.h) holds one, pointing at its own
// controls; a test may point one at controls of its own.
//
// Threading: UI thread only.

#include <array>

namespace mg {

class CheckBox;
class TextBox;
class ComboBox;
class CommandButton;
class OptionButton;
class Form;

struct StoredSettingControls {
  // The service tab.
  CheckBox* chkUPSinstall = nullptr;
  CheckBox* chkEnableNotifications = nullptr;
  TextBox* txtFirstFalueTime = nullptr;
  TextBox* txtSubsequentFailureTime = nullptr;
  CheckBox* chkEnableCriticalAlarmTime = nullptr;
  TextBox* txtCriticalAlarmTime = nullptr;
  CheckBox* chkShutDownAction = nullptr;
  TextBox* txtExecuteProgramm = nullptr;
  ComboBox* cboShutDownOption = nullptr;
  CheckBox* chkIgnoreMissingUPS = nullptr;
  // The port list.
  ComboBox* cmbCOMPorts = nullptr;
  // The UPS settings tab.
  ComboBox* cmbAccuType = nullptr;
  CheckBox* chkTWL = nullptr;
  TextBox* txtTWLMin = nullptr;
  TextBox* txtTWLSec = nullptr;
  CheckBox* chkSDT = nullptr;
  TextBox* txtSDTMin = nullptr;
  TextBox* txtSDTSec = nullptr;
  CheckBox* chkPOT = nullptr;
  TextBox* txtPOTMin = nullptr;
  TextBox* txtPOTSec = nullptr;
  TextBox* txtLCS = nullptr;
  std::array<OptionButton, 2>* optPowerFailLevel = nullptr;
  // The defaults button (its handler is the window's).
  CommandButton* cmdDefaultValues = nullptr;
  // The window's own: whether the UPS settings may be edited, and the
  // window that owns the configuration files' dialogs.
  const bool* editable = nullptr;
  Form* window = nullptr;
};

}  // namespace mg
