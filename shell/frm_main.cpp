/*
 * Builds the main window in code and connects it to the rest of the program. The constructor lays
 * out the tabs, sets ranges and starting values, and collects the addresses of the stored
 * settings' controls; SetMainWindow then publishes the one window object in the context under each
 * interface other modules use. After that the window mostly reacts: it shows status text and
 * pictures, enables or greys groups of controls by their container, and decides what a close
 * request does. clsStyle, at the end, edits single bits in a form's style words.
 */
#include "shell/frm_main.h"

#include <string>

#include "configuration/battery_window.h"
#include "shell/app_context.h"

namespace mg {

namespace {

// One row of limits for an up-down and its text box. maxLength counts characters and does not
// enforce max: with kMinutes15 the two characters that "15" needs also leave room for "99", so the
// range of typed text has to be checked separately.
struct UpDownDesign {
  int min, max, increment;
  int maxLength;  // of the buddy text box: the widest number of the range
};

constexpr UpDownDesign kMinutes15{0, 15, 1, 2};
constexpr UpDownDesign kMinutes165{0, 165, 1, 3};
constexpr UpDownDesign kSeconds{0, 59, 1, 2};
// Arrow steps run 500, 510, 520 and so on up to 2880, hence four characters.
constexpr UpDownDesign kLoadCurrent{500, 2880, 10, 4};
constexpr UpDownDesign kNotificationSeconds{0, 999, 1, 3};
constexpr UpDownDesign kAlarmMinutes{0, 99, 1, 2};

// Sets the range before the value, so that min is already a legal value when it is assigned. The
// up-down must have its buddy by now, because the pointer is used unchecked.
void DesignUpDown(UpDown& ud, const UpDownDesign& d) {
  ud.SetRange(d.min, d.max);
  ud.SetIncrement(d.increment);
  ud.SetValue(d.min);
  // The buddy shows the up-down's value from the start, as an arrow press
  // would write it.
  ud.Buddy()->SetMaxLength(d.maxLength);
  ud.Buddy()->SetText(std::to_string(ud.Value()));
}

// 225 twips are 15 pixels at 96 dpi, as an inch has 1440 twips. Both line LEDs start red.
void DesignLed(Shape& led) {
  led.SetShapeType(Shape::kCircle);
  led.SetSizeTwips(225, 225);
  led.SetBorderWidth(2);
  led.SetFillColor(kColorRed);
}

}  // namespace

frmMain::frmMain() : Form("frmMain") {
  Design();
  PointStoredSettingControls();
  // The handler captures this, which holds because the slot belongs to the same object.
  OnQueryUnload = [this](int& cancel, int unloadMode) { Form_QueryUnload(cancel, unloadMode); };
}

frmMain::~frmMain() { BindTimers(nullptr); }

// Collects plain addresses of this window's own members, so the struct is valid only as long as
// the window lives and owns nothing. A control added to StoredSettingControls must be given its
// address here too.
void frmMain::PointStoredSettingControls() {
  StoredSettingControls& c = storedSettingControls;
  c.chkUPSinstall = &chkUPSinstall;
  c.chkEnableNotifications = &chkEnableNotifications;
  c.txtFirstFalueTime = &txtFirstFalueTime;
  c.txtSubsequentFailureTime = &txtSubsequentFailureTime;
  c.chkEnableCriticalAlarmTime = &chkEnableCriticalAlarmTime;
  c.txtCriticalAlarmTime = &txtCriticalAlarmTime;
  c.chkShutDownAction = &chkShutDownAction;
  c.txtExecuteProgramm = &txtExecuteProgramm;
  c.cboShutDownOption = &cboShutDownOption;
  c.chkIgnoreMissingUPS = &chkIgnoreMissingUPS;
  c.cmbCOMPorts = &cmbCOMPorts;
  c.cmbAccuType = &cmbAccuType;
  c.chkTWL = &chkTWL;
  c.txtTWLMin = &txtTWLMin;
  c.txtTWLSec = &txtTWLSec;
  c.chkSDT = &chkSDT;
  c.txtSDTMin = &txtSDTMin;
  c.txtSDTSec = &txtSDTSec;
  c.chkPOT = &chkPOT;
  c.txtPOTMin = &txtPOTMin;
  c.txtPOTSec = &txtPOTSec;
  c.txtLCS = &txtLCS;
  c.optPowerFailLevel = &optPowerFailLevel;
  c.cmdDefaultValues = &cmdDefaultValues;
  // The address of the flag, not its value, so readers see later changes of mEditable.
  c.editable = &mEditable;
  c.window = this;
}

// Registers a control and places it in its container; a null container means the window itself.
// For a frame on SSTab1 the tab index is the count minus one: after the first AddTab the count is
// 1 and fraAbout goes to tab 0. An empty caption leaves the control's own caption as it is.
void frmMain::Put(Control& c, Control* container, std::string caption) {
  Register(c);
  if (container == &SSTab1) {
    // Frames on the tab control: the tab is the one added last.
    c.SetContainer(container, SSTab1.TabCount() - 1);
  } else {
    c.SetContainer(container);
  }
  if (!caption.empty()) c.SetCaption(std::move(caption));
}

// The order of calls matters: each AddTab must come directly before the Put calls for its frames,
// since Put uses the newest tab. Moving an AddTab up would send the frames that follow to the
// wrong tab.
void frmMain::Design() {
  caption = "@101";
  SetSizeTwips(8555, 6510);

  Put(SSTab1, nullptr);

  SSTab1.AddTab("@102");
  Put(fraAbout, &SSTab1);
  Put(picAbout, &fraAbout);
  Put(labTitel, &fraAbout, "@120");
  Put(labCompany, &fraAbout, "@123");
  Put(Label1, &fraAbout, "@122");
  Put(picLogo, &fraAbout);
  Put(labVersion, &fraAbout);
  Put(lblBuild, &fraAbout, "@165");
  Put(lblBuildNr, &fraAbout);

  SSTab1.AddTab("@103");
  DesignSettingsTab();

  SSTab1.AddTab("@104");
  Put(fraFirmware, &SSTab1);
  Put(fraFirmWareUpdate, &fraFirmware, "@193");
  Put(picUpgrade, &fraFirmWareUpdate);
  Put(txtBinFile, &fraFirmWareUpdate);
  Put(cmdOpenBinFile, &fraFirmWareUpdate, "...");
  Put(cmdStartUpgrade, &fraFirmWareUpdate, "@194");
  Put(cmdCancelUpgrade, &fraFirmWareUpdate, "@195");
  Put(ProgressBar, &fraFirmWareUpdate);
  Put(labProzent, &fraFirmWareUpdate, "0");
  Put(fraUPSFirmwareOS, &fraFirmware, "@190");
  Put(picInfo, &fraUPSFirmwareOS);
  Put(Label5, &fraUPSFirmwareOS, "@191");
  Put(txtFirmware_Version, &fraUPSFirmwareOS);
  Put(Label6, &fraUPSFirmwareOS, "@192");
  Put(txtFirmware_Date, &fraUPSFirmwareOS);
  Put(lblFirmwareLocked, &fraFirmware, "@3686");
  lblFirmwareLocked.SetVisible(false);
  // Shown, not edited: the UPS fills them when it is identified.
  txtFirmware_Version.SetLocked(true);
  txtFirmware_Date.SetLocked(true);

  SSTab1.AddTab("@105");
  Put(fraCommuncication, &SSTab1);
  Put(fraSerialConnection, &fraCommuncication, "@220");
  Put(picPort, &fraSerialConnection);
  Put(labComPort, &fraSerialConnection, "@221");
  Put(cmbCOMPorts, &fraSerialConnection);

  SSTab1.AddTab("@106");
  DesignServiceTab();

  SSTab1.AddTab("@3620");
  DesignHistoryTab();

  // Outside the tabs.
  Put(shpCTS, nullptr);
  Put(shpDCD, nullptr);
  DesignLed(shpCTS);
  DesignLed(shpDCD);
  shpCTS.SetToolTip("CTS");
  shpDCD.SetToolTip("CD");
  Put(cmdResetBatteryStatus, nullptr, "@114");
  cmdResetBatteryStatus.SetVisible(false);  // shown while the UPS reports a battery status to reset
  Put(cmdDefaultValues, nullptr, "@110");
  Put(cmdOK, nullptr, "@111");
  Put(cmdCancel, nullptr, "@112");
  Put(cmdApply, nullptr, "@113");
  Put(stbStatusBar, nullptr);
  stbStatusBar.SetPanelCount(3);
  Put(MSComm1, nullptr);

  Put(timGetBatteryChargeRequest, nullptr);
  Put(timShowLedStatus, nullptr);
  Put(timFirstNotification, nullptr);
  Put(timSubsequentNotification, nullptr);
  Put(timCriticalAlarm, nullptr);
  timGetBatteryChargeRequest.SetInterval(60000);
  timGetBatteryChargeRequest.SetTimerEnabled(true);  // runs for the whole life of the window
  // This timer and the three below only get an interval here; unlike the battery charge timer they
  // are not enabled by the design.
  timShowLedStatus.SetInterval(500);
  timFirstNotification.SetInterval(1000);
  timSubsequentNotification.SetInterval(1000);
  timCriticalAlarm.SetInterval(1000);

  Put(imgList1616, nullptr);
  Put(imgListIcon3232, nullptr);
  Put(imgListAboutBox, nullptr);

  (void)SSTab1.SetCurrentTab(0);
}

void frmMain::DesignSettingsTab() {
  Put(fraSettings, &SSTab1);
  Put(Settings_UPS_Frame, &fraSettings, "@150");
  Put(picSettings, &Settings_UPS_Frame);
  Put(chkTWL, &Settings_UPS_Frame, "@151");
  Put(txtTWLMin, &Settings_UPS_Frame);
  Put(UpDoTWLMin, &Settings_UPS_Frame);
  Put(twl_LabelMin, &Settings_UPS_Frame, "@154");
  Put(txtTWLSec, &Settings_UPS_Frame);
  Put(UpDoTWLSec, &Settings_UPS_Frame);
  Put(twl_LabelSec, &Settings_UPS_Frame, "@155");
  Put(chkSDT, &Settings_UPS_Frame, "@152");
  Put(txtSDTMin, &Settings_UPS_Frame);
  Put(UpDoSDTMin, &Settings_UPS_Frame);
  Put(sdt_LabelMin, &Settings_UPS_Frame, "@154");
  Put(txtSDTSec, &Settings_UPS_Frame);
  Put(UpDoSDTSec, &Settings_UPS_Frame);
  Put(sdt_LabelSec, &Settings_UPS_Frame, "@156");
  Put(chkPOT, &Settings_UPS_Frame, "@153");
  Put(txtPOTMin, &Settings_UPS_Frame);
  Put(UpDoPOTMin, &Settings_UPS_Frame);
  Put(pot_LabelMin, &Settings_UPS_Frame, "@154");
  Put(txtPOTSec, &Settings_UPS_Frame);
  Put(UpDoPOTSec, &Settings_UPS_Frame);
  Put(pot_LabelSec, &Settings_UPS_Frame, "@157");
  // All six time boxes read "0" after these calls. The working defaults, such as 5 minutes in
  // txtSDTMin, come from SetDefaultValues and not from the design.
  DesignUpDown(UpDoTWLMin, kMinutes15);
  DesignUpDown(UpDoTWLSec, kSeconds);
  DesignUpDown(UpDoSDTMin, kMinutes165);
  DesignUpDown(UpDoSDTSec, kSeconds);
  DesignUpDown(UpDoPOTMin, kMinutes15);
  DesignUpDown(UpDoPOTSec, kSeconds);

  // A frame inside a frame: the option buttons have this one as their direct container, which is
  // why EnableUpsSettingControls has to name it as well.
  Put(fraPowerFailLevel, &Settings_UPS_Frame);
  Put(Label9, &fraPowerFailLevel, "@162");
  Put(optPowerFailLevel[0], &fraPowerFailLevel, "@163");
  Put(optPowerFailLevel[1], &fraPowerFailLevel, "@164");
  powerFailLevelGroup.Add(optPowerFailLevel[0]);
  powerFailLevelGroup.Add(optPowerFailLevel[1]);

  Put(Settings_Battery_Frame, &fraSettings, "@158");
  Put(picBattery, &Settings_Battery_Frame);
  Put(labBatteryType, &Settings_Battery_Frame, "@159");
  Put(cmbAccuType, &Settings_Battery_Frame);
  // Design-time placeholders; the settings load replaces them with the
  // battery catalogue's names (a stored index 0..3 is selected before).
  for (const char* item : {"0", "1", "2", "3"}) cmbAccuType.AddItem(item);
  Put(Label12, &Settings_Battery_Frame, "@161");
  Put(txtLCS, &Settings_Battery_Frame);
  Put(UpDoLCS, &Settings_Battery_Frame);
  Put(Label4, &Settings_Battery_Frame, "@160");
  DesignUpDown(UpDoLCS, kLoadCurrent);
  // The load current starts at its default, not at the bottom of its range:
  // the settings load selects a battery type before any stored or default
  // value reaches this box, and a value below every type's range would be
  // reported to the user as a wrong charging current at the first start.
  UpDoLCS.SetValue(800);
  // The text is set along with the up-down because DesignUpDown has just left "500" in this box.
  txtLCS.SetText("800");
  Put(lblSettingsLocked, &fraSettings, "@3685");
  lblSettingsLocked.SetVisible(false);
}

void frmMain::DesignServiceTab() {
  Put(fraService, &SSTab1);
  Put(Frame1, &fraService, "@251");
  Put(chkUPSinstall, &Frame1, "@250");
  Put(chkEnableNotifications, &Frame1, "@252");
  Put(Label3, &Frame1, "@253");
  Put(txtFirstFalueTime, &Frame1);
  Put(UpDownFirstFalueTime, &Frame1);
  Put(Label2, &Frame1, "@254");
  Put(txtSubsequentFailureTime, &Frame1);
  Put(UpDownSubsequentFailureTime, &Frame1);
  DesignUpDown(UpDownFirstFalueTime, kNotificationSeconds);
  DesignUpDown(UpDownSubsequentFailureTime, kNotificationSeconds);

  Put(Frame2, &fraService, "@258");
  Put(chkEnableCriticalAlarmTime, &Frame2, "@259");
  Put(Label10, &Frame2, "@255");
  Put(txtCriticalAlarmTime, &Frame2);
  Put(UpDownCriticalAlarmTime, &Frame2);
  Put(Label8, &Frame2, "@257");
  Put(chkShutDownAction, &Frame2, "@260");
  Put(txtExecuteProgramm, &Frame2);
  Put(cmdSearchProgramm, &Frame2, "@261");
  Put(Label7, &Frame2, "@262");
  Put(cboShutDownOption, &Frame2);
  Put(chkIgnoreMissingUPS, &Frame2, "@263");
  DesignUpDown(UpDownCriticalAlarmTime, kAlarmMinutes);
  // 0 no shutdown, 1 shutdown, 2 forced shutdown.
  cboShutDownOption.AddItem("@270");
  // SetDefaultValues selects index 1, this item, so putting an item in front of it would change
  // what the default does.
  cboShutDownOption.AddItem("@271");
  cboShutDownOption.AddItem("@273");

  Put(fraStatus, &fraService, "@3665");
  Put(lblMainsStatus, &fraStatus);
  Put(lblUpsStatus, &fraStatus);
  Put(lblLastShutdown, &fraStatus);
}

void frmMain::DesignHistoryTab() {
  Put(fraHistory, &SSTab1);
  Put(labHistoryRange, &fraHistory, "@3621");
  Put(cboHistoryRange, &fraHistory);
  // The items must follow the numeric order of HistoryRange, because kDay is cast straight to a
  // list index below. They also have to be in the list before one can be selected.
  for (const char* item : {"@3622", "@3623", "@3624"}) cboHistoryRange.AddItem(item);
  (void)cboHistoryRange.SetListIndex(static_cast<int>(HistoryRange::kDay));
  Put(cmdHistoryRefresh, &fraHistory, "@3625");
  Put(cmdHistoryExport, &fraHistory, "@3626");
  Put(chtHistory, &fraHistory);
  chtHistory.SetRowCaptions({"@3630", "@3631"});
  Put(lvwHistory, &fraHistory);
  lvwHistory.SetColumnHeaders({"@3627", "@3628", "@3629"});
  Put(labHistoryNote, &fraHistory);
  labHistoryNote.SetVisible(false);  // until the tab has something to say
}

// These three overrides pass a report straight to the controls, so the reporting code needs only
// the interface and not the window class.
void frmMain::ShowPanelText(int panel, const std::string& text) { stbStatusBar.SetPanelText(panel, text); }

void frmMain::ShowPanelPicture(int panel, int picture) { stbStatusBar.SetPanelPicture(panel, picture); }

void frmMain::ShowPointer(int pointer) { SetMousePointer(pointer); }

void frmMain::ShowTabPictures() {
  // Picture numbers count from 1 and are bounded by the list sizes given in the header, 2 for
  // imgListAboutBox and 5 for imgListIcon3232. A new picture needs a larger size there first.
  for (ImageList* list : {&imgList1616, &imgListIcon3232, &imgListAboutBox}) {
    list->SetMaskColor(0x800000);  // RGB(128, 0, 0)
    list->SetBackColor(kWindowBackColor);
  }
  // The numbers are fixed; the lists are sized for them, so none is refused.
  (void)picAbout.SetPicture(&imgListAboutBox, 1);
  (void)picLogo.SetPicture(&imgListAboutBox, 2);
  (void)picSettings.SetPicture(&imgListIcon3232, 4);
  (void)picBattery.SetPicture(&imgListIcon3232, 1);
  (void)picInfo.SetPicture(&imgListIcon3232, 2);
  (void)picPort.SetPicture(&imgListIcon3232, 3);
  (void)picUpgrade.SetPicture(&imgListIcon3232, 5);
}

void frmMain::EnableUpsSettingControls(bool flag) {
  // Compares only the direct container. A control placed in a new frame nested inside one of these
  // would not follow the flag until that frame is added to the test.
  for (Control* c : Controls()) {
    Control* in = c->Container();
    if (in == &Settings_UPS_Frame || in == &Settings_Battery_Frame || in == &fraPowerFailLevel) {
      c->SetEnabled(flag);
    }
  }
}

// Matches the update frame only, so the version and date boxes in fraUPSFirmwareOS are not
// affected.
void frmMain::EnableFirmwareControls(bool flag) {
  for (Control* c : Controls()) {
    if (c->Container() == &fraFirmWareUpdate) c->SetEnabled(flag);
  }
}

// Setting cancel to 1 refuses the close; on the other path cancel keeps the value the caller
// passed in.
void frmMain::Form_QueryUnload(int& cancel, int unloadMode) {
  if (unloadMode == kUnloadFormControlMenu) {
    // The window is put away with OK or Cancel only; it must stay loaded
    // because it holds the port and the monitoring timers.
    cancel = 1;
    return;
  }
  // An empty std::function throws when called, so a window without an installed sequence is tested
  // for first.
  if (CloseSequence) CloseSequence();
}

// Each assignment converts the window to one of its base classes, and a null window converts to
// null, so passing nullptr clears these pointers. Call it with nullptr before the window is
// destroyed, or the context keeps dangling pointers.
void SetMainWindow(AppContext& ctx, frmMain* window) {
  ctx.main = window;
  ctx.status = window;
  ctx.statusBar = window;
  ctx.ports = window;
  ctx.buttons = window;
  ctx.upsSettings = window;
  ctx.firmwareTab = window;
  ctx.firmwareInfo = window;
  ctx.monitoringControls = window;
  ctx.mainForm = window;
  // Needs its own null test: this is the address of a member, not a base class conversion, and
  // must not be formed from a null window.
  ctx.storedControls = window ? &window->storedSettingControls : nullptr;
  // Set whether or not there is a window. It points back at ctx itself, so a copied context would
  // still refer to the first one.
  ctx.link.settingValues = &ctx;
}

// Does not use Bit, which asks for the whole mask: with just one of the two caption bits set, Bit
// would give false where this gives true.
bool clsStyle::Titlebar() const {
  return client_ && (client_->Style() & kWsCaption) != 0;
}

bool clsStyle::Bit(bool ex, std::uint32_t bit) const {
  if (!client_) return false;
  // True only when every bit of the mask is set; for a mask of one bit that is the same as testing
  // for non-zero.
  return ((ex ? client_->ExStyle() : client_->Style()) & bit) == bit;
}

// Reads the whole style word, changes the bits of the mask and writes the word back, so the other
// styles survive. For example, word 0x5 with bit 0x4 switched off is written back as 0x1.
void clsStyle::SetBit(bool ex, std::uint32_t bit, bool on) {
  if (!client_) return;
  std::uint32_t word = ex ? client_->ExStyle() : client_->Style();
  word = on ? (word | bit) : (word & ~bit);
  if (ex) {
    client_->SetExStyle(word);
  } else {
    client_->SetStyle(word);
  }
}

}  // namespace mg
