#pragma once
// The main window as a model: the tabbed configuration window with every
// control at its design-time values. Captions are "@<id>" placeholders that
// TranslateForm replaces when the window loads. The window stays loaded for
// the whole run (it owns the serial port control, the status bar and the
// timers the monitoring uses), shown or hidden.
//
// Behaviour comes from the modules that own it: they fill the controls'
// handler slots (OnClick, OnChange, OnTimer, ...) and the window's event
// slots; this class only holds the controls, the members and the globals
// the window owns.
//
// Threading: UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/controls.h"

namespace mg {

// The window styles of one window (its Client): each property reads or
// writes one bit of the client's style words. Without a client, reads give
// false and writes do nothing. AutoDrag and AutoSysMenu are only kept.
class clsStyle {
 public:
  bool AutoDrag = false;
  bool AutoSysMenu = false;

  Form* Client() const { return client_; }
  void SetClient(Form* form) { client_ = form; }
  // The stored window; 0 without one (kept for callers that test it).
  std::uintptr_t hWnd() const { return reinterpret_cast<std::uintptr_t>(client_); }

  bool ControlBox() const { return Bit(false, kWsSysMenu); }
  void SetControlBox(bool on) { SetBit(false, kWsSysMenu, on); }
  bool MaxButton() const { return Bit(false, kWsMaximizeBox); }
  void SetMaxButton(bool on) { SetBit(false, kWsMaximizeBox, on); }
  bool MinButton() const { return Bit(false, kWsMinimizeBox); }
  void SetMinButton(bool on) { SetBit(false, kWsMinimizeBox, on); }
  bool Sizable() const { return Bit(false, kWsThickFrame); }
  void SetSizable(bool on) { SetBit(false, kWsThickFrame, on); }
  // Reads true when either of the two caption bits is set.
  bool Titlebar() const;
  void SetTitlebar(bool on) { SetBit(false, kWsCaption, on); }
  bool ToolWindow() const { return Bit(true, kWsExToolWindow); }
  void SetToolWindow(bool on) { SetBit(true, kWsExToolWindow, on); }
  bool TopMost() const { return Bit(true, kWsExTopmost); }
  void SetTopMost(bool on) { SetBit(true, kWsExTopmost, on); }
  bool WhatsThisButton() const { return Bit(true, kWsExContextHelp); }
  void SetWhatsThisButton(bool on) { SetBit(true, kWsExContextHelp, on); }

 private:
  bool Bit(bool ex, std::uint32_t bit) const;
  void SetBit(bool ex, std::uint32_t bit, bool on);
  Form* client_ = nullptr;
};

class frmMain : public Form {
 public:
  frmMain();
  ~frmMain() override;

  // Runs the five timers on pump (nullptr stops them all).
  void BindTimers(Pump* pump);

  // Image lists and pictures: mask colour RGB(128, 0, 0), background the
  // window's colour, and the tab and about pictures by their fixed numbers.
  void ShowTabPictures();

  // Enabled = flag for every control whose container is one of the UPS
  // settings frames (Settings_UPS_Frame, Settings_Battery_Frame,
  // fraPowerFailLevel) resp. the firmware update frame; the frames
  // themselves and controls elsewhere keep their state.
  void EnableUpsSettingControls(bool flag);
  void EnableFirmwareControls(bool flag);

  // Close requests: the window's own close command (title bar, Alt+F4) is
  // refused; for any other reason CloseSequence runs (disconnect, hand the port back to the service).
  void Form_QueryUnload(int& cancel, int unloadMode);
  std::function<void()> CloseSequence;

  // ---- members ----
  clsStyle mStyle;
  // true when the UPS settings may be edited (tray monitoring off).
  bool mEditable = false;
  // Message windows ever opened while this window lives; starts with two
  // empty slots (0 and 1).
  std::vector<std::shared_ptr<Form>> mMessageWindows;

  // ---- tabs ----
  TabControl SSTab1{"SSTab1"};

  // Tab 0: about.
  Frame fraAbout{"fraAbout"};
  PictureBox picAbout{"picAbout"};
  PictureBox picLogo{"picLogo"};
  Label labTitel{"labTitel"};
  Label labCompany{"labCompany"};
  Label Label1{"Label1"};
  Label labVersion{"labVersion"};
  Label lblBuild{"lblBuild"};
  Label lblBuildNr{"lblBuildNr"};

  // Tab 1: UPS settings.
  Frame fraSettings{"fraSettings"};
  Frame Settings_UPS_Frame{"Settings_UPS_Frame"};
  PictureBox picSettings{"picSettings"};
  CheckBox chkTWL{"chkTWL"};
  TextBox txtTWLMin{"txtTWLMin"};
  UpDown UpDoTWLMin{"UpDoTWLMin", &txtTWLMin};
  Label twl_LabelMin{"twl_LabelMin"};
  TextBox txtTWLSec{"txtTWLSec"};
  UpDown UpDoTWLSec{"UpDoTWLSec", &txtTWLSec};
  Label twl_LabelSec{"twl_LabelSec"};
  CheckBox chkSDT{"chkSDT"};
  TextBox txtSDTMin{"txtSDTMin"};
  UpDown UpDoSDTMin{"UpDoSDTMin", &txtSDTMin};
  Label sdt_LabelMin{"sdt_LabelMin"};
  TextBox txtSDTSec{"txtSDTSec"};
  UpDown UpDoSDTSec{"UpDoSDTSec", &txtSDTSec};
  Label sdt_LabelSec{"sdt_LabelSec"};
  CheckBox chkPOT{"chkPOT"};
  TextBox txtPOTMin{"txtPOTMin"};
  UpDown UpDoPOTMin{"UpDoPOTMin", &txtPOTMin};
  Label pot_LabelMin{"pot_LabelMin"};
  TextBox txtPOTSec{"txtPOTSec"};
  UpDown UpDoPOTSec{"UpDoPOTSec", &txtPOTSec};
  Label pot_LabelSec{"pot_LabelSec"};
  Frame fraPowerFailLevel{"fraPowerFailLevel"};
  Label Label9{"Label9"};
  std::array<OptionButton, 2> optPowerFailLevel{OptionButton{"optPowerFailLevel(0)"},
                                                OptionButton{"optPowerFailLevel(1)"}};
  OptionGroup powerFailLevelGroup;
  Frame Settings_Battery_Frame{"Settings_Battery_Frame"};
  PictureBox picBattery{"picBattery"};
  Label labBatteryType{"labBatteryType"};
  ComboBox cmbAccuType{"cmbAccuType"};
  Label Label12{"Label12"};
  TextBox txtLCS{"txtLCS"};
  UpDown UpDoLCS{"UpDoLCS", &txtLCS};
  Label Label4{"Label4"};

  // Tab 2: firmware.
  Frame fraFirmware{"fraFirmware"};
  Frame fraFirmWareUpdate{"fraFirmWareUpdate"};
  PictureBox picUpgrade{"picUpgrade"};
  TextBox txtBinFile{"txtBinFile"};
  CommandButton cmdOpenBinFile{"cmdOpenBinFile"};
  CommandButton cmdStartUpgrade{"cmdStartUpgrade"};
  CommandButton cmdCancelUpgrade{"cmdCancelUpgrade"};
  mg::ProgressBar ProgressBar{"ProgressBar"};
  Label labProzent{"labProzent"};
  Frame fraUPSFirmwareOS{"fraUPSFirmwareOS"};
  PictureBox picInfo{"picInfo"};
  Label Label5{"Label5"};
  TextBox txtFirmware_Version{"txtFirmware_Version"};
  Label Label6{"Label6"};
  TextBox txtFirmware_Date{"txtFirmware_Date"};

  // Tab 3: communication.
  Frame fraCommuncication{"fraCommuncication"};
  Frame fraSerialConnection{"fraSerialConnection"};
  PictureBox picPort{"picPort"};
  Label labComPort{"labComPort"};
  ComboBox cmbCOMPorts{"cmbCOMPorts"};

  // Tab 4: service (tray monitoring, notifications, shutdown).
  Frame fraService{"fraService"};
  Frame Frame1{"Frame1"};
  CheckBox chkUPSinstall{"chkUPSinstall"};
  CheckBox chkEnableNotifications{"chkEnableNotifications"};
  Label Label3{"Label3"};
  TextBox txtFirstFalueTime{"txtFirstFalueTime"};
  UpDown UpDownFirstFalueTime{"UpDownFirstFalueTime", &txtFirstFalueTime};
  Label Label2{"Label2"};
  TextBox txtSubsequentFailureTime{"txtSubsequentFailureTime"};
  UpDown UpDownSubsequentFailureTime{"UpDownSubsequentFailureTime", &txtSubsequentFailureTime};
  Frame Frame2{"Frame2"};
  CheckBox chkEnableCriticalAlarmTime{"chkEnableCriticalAlarmTime"};
  Label Label10{"Label10"};
  TextBox txtCriticalAlarmTime{"txtCriticalAlarmTime"};
  UpDown UpDownCriticalAlarmTime{"UpDownCriticalAlarmTime", &txtCriticalAlarmTime};
  Label Label8{"Label8"};
  CheckBox chkShutDownAction{"chkShutDownAction"};
  TextBox txtExecuteProgramm{"txtExecuteProgramm"};
  CommandButton cmdSearchProgramm{"cmdSearchProgramm"};
  Label Label7{"Label7"};
  ComboBox cboShutDownOption{"cboShutDownOption"};
  CheckBox chkIgnoreMissingUPS{"chkIgnoreMissingUPS"};

  // ---- on the window, outside the tabs ----
  Shape shpCTS{"shpCTS"};
  Shape shpDCD{"shpDCD"};
  CommandButton cmdResetBatteryStatus{"cmdResetBatteryStatus"};
  CommandButton cmdDefaultValues{"cmdDefaultValues"};
  CommandButton cmdOK{"cmdOK"};
  CommandButton cmdCancel{"cmdCancel"};
  CommandButton cmdApply{"cmdApply"};
  // Panel 2: running status text; panel 3: connection picture and text.
  StatusBar stbStatusBar{"stbStatusBar"};
  CommControl MSComm1{"MSComm1"};

  Timer timGetBatteryChargeRequest{"timGetBatteryChargeRequest"};
  Timer timShowLedStatus{"timShowLedStatus"};
  Timer timFirstNotification{"timFirstNotification"};
  Timer timSubsequentNotification{"timSubsequentNotification"};
  Timer timCriticalAlarm{"timCriticalAlarm"};

  // imgList1616: 1 not connected, 2 connected (status bar panel 3).
  ImageList imgList1616{"imgList1616", 2};
  // imgListIcon3232: 1 battery, 2 information, 3 port, 4 settings, 5 upgrade.
  ImageList imgListIcon3232{"imgListIcon3232", 5};
  // imgListAboutBox: 1 about picture, 2 logo.
  ImageList imgListAboutBox{"imgListAboutBox", 2};

 private:
  void Design();
  void DesignSettingsTab();
  void DesignServiceTab();
  void Put(Control& c, Control* container, std::string caption = {});
};

// Status bar panels and pictures the window logic uses.
inline constexpr int kPanelStatusText = 2;
inline constexpr int kPanelConnection = 3;
inline constexpr int kPictureNotConnected = 1;
inline constexpr int kPictureConnected = 2;

// Window background colour the image lists take (0xRRGGBB).
inline constexpr std::uint32_t kWindowBackColor = 0xF0F0F0;

}  // namespace mg
