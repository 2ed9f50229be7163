// The main window model: every control of the window's design is there by
// name, in its tab and frame, with its design-time values; the close
// command is refused; the enable helpers touch exactly their frames.
#include "shell/frm_main.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/fake/virtual_pump.h"

namespace mg {
namespace {

// name, kind, container ("" = on the window), caption ("" = not checked).
struct Expected {
  // Key passed to Find(). Elements of a control array carry their index in the name, as in
  // "optPowerFailLevel(0)", so both option buttons have rows of their own.
  const char* name;
  const char* kind;
  // The immediate container, not the tab at the top: chkTWL names Settings_UPS_Frame, which in
  // turn has its own row inside fraSettings, which sits in SSTab1. Moving a frame therefore
  // changes one row, not the rows of its contents.
  const char* container;
  // Compared in the "@number" form the captions have right after construction. An empty string
  // skips the check, so a control that gains an unexpected caption still passes.
  const char* caption;
};

// The table is checked in one direction: each row must be found in the window, but a control that
// has no row here goes unnoticed. Add a row together with any new control.
const Expected kDesign[] = {
    {"SSTab1", "SSTab", "", ""},
    {"fraAbout", "Frame", "SSTab1", ""},
    {"picAbout", "PictureBox", "fraAbout", ""},
    {"labTitel", "Label", "fraAbout", "@120"},
    {"labCompany", "Label", "fraAbout", "@123"},
    {"Label1", "Label", "fraAbout", "@122"},
    {"labVersion", "Label", "fraAbout", ""},
    {"lblBuild", "Label", "fraAbout", "@165"},
    {"lblBuildNr", "Label", "fraAbout", ""},
    {"fraSettings", "Frame", "SSTab1", ""},
    {"Settings_UPS_Frame", "Frame", "fraSettings", "@150"},
    {"chkTWL", "CheckBox", "Settings_UPS_Frame", "@151"},
    {"chkSDT", "CheckBox", "Settings_UPS_Frame", "@152"},
    {"chkPOT", "CheckBox", "Settings_UPS_Frame", "@153"},
    {"txtTWLMin", "TextBox", "Settings_UPS_Frame", ""},
    {"txtTWLSec", "TextBox", "Settings_UPS_Frame", ""},
    {"txtSDTMin", "TextBox", "Settings_UPS_Frame", ""},
    {"txtSDTSec", "TextBox", "Settings_UPS_Frame", ""},
    {"txtPOTMin", "TextBox", "Settings_UPS_Frame", ""},
    {"txtPOTSec", "TextBox", "Settings_UPS_Frame", ""},
    {"UpDoTWLMin", "UpDown", "Settings_UPS_Frame", ""},
    {"UpDoTWLSec", "UpDown", "Settings_UPS_Frame", ""},
    {"UpDoSDTMin", "UpDown", "Settings_UPS_Frame", ""},
    {"UpDoSDTSec", "UpDown", "Settings_UPS_Frame", ""},
    {"UpDoPOTMin", "UpDown", "Settings_UPS_Frame", ""},
    {"UpDoPOTSec", "UpDown", "Settings_UPS_Frame", ""},
    {"twl_LabelMin", "Label", "Settings_UPS_Frame", "@154"},
    {"twl_LabelSec", "Label", "Settings_UPS_Frame", "@155"},
    {"sdt_LabelMin", "Label", "Settings_UPS_Frame", "@154"},
    {"sdt_LabelSec", "Label", "Settings_UPS_Frame", "@156"},
    {"pot_LabelMin", "Label", "Settings_UPS_Frame", "@154"},
    {"pot_LabelSec", "Label", "Settings_UPS_Frame", "@157"},
    {"picSettings", "PictureBox", "Settings_UPS_Frame", ""},
    {"fraPowerFailLevel", "Frame", "Settings_UPS_Frame", ""},
    {"optPowerFailLevel(0)", "OptionButton", "fraPowerFailLevel", "@163"},
    {"optPowerFailLevel(1)", "OptionButton", "fraPowerFailLevel", "@164"},
    {"Label9", "Label", "fraPowerFailLevel", "@162"},
    {"Settings_Battery_Frame", "Frame", "fraSettings", "@158"},
    {"picBattery", "PictureBox", "Settings_Battery_Frame", ""},
    {"cmbAccuType", "ComboBox", "Settings_Battery_Frame", ""},
    {"labBatteryType", "Label", "Settings_Battery_Frame", "@159"},
    {"txtLCS", "TextBox", "Settings_Battery_Frame", ""},
    {"UpDoLCS", "UpDown", "Settings_Battery_Frame", ""},
    {"Label12", "Label", "Settings_Battery_Frame", "@161"},
    {"Label4", "Label", "Settings_Battery_Frame", "@160"},
    {"fraFirmware", "Frame", "SSTab1", ""},
    {"fraFirmWareUpdate", "Frame", "fraFirmware", "@193"},
    {"cmdOpenBinFile", "CommandButton", "fraFirmWareUpdate", ""},
    {"txtBinFile", "TextBox", "fraFirmWareUpdate", ""},
    {"cmdStartUpgrade", "CommandButton", "fraFirmWareUpdate", "@194"},
    {"cmdCancelUpgrade", "CommandButton", "fraFirmWareUpdate", "@195"},
    {"picUpgrade", "PictureBox", "fraFirmWareUpdate", ""},
    {"ProgressBar", "ProgressBar", "fraFirmWareUpdate", ""},
    {"labProzent", "Label", "fraFirmWareUpdate", ""},
    {"fraUPSFirmwareOS", "Frame", "fraFirmware", "@190"},
    {"picInfo", "PictureBox", "fraUPSFirmwareOS", ""},
    {"txtFirmware_Version", "TextBox", "fraUPSFirmwareOS", ""},
    {"Label5", "Label", "fraUPSFirmwareOS", "@191"},
    {"txtFirmware_Date", "TextBox", "fraUPSFirmwareOS", ""},
    {"Label6", "Label", "fraUPSFirmwareOS", "@192"},
    {"fraCommuncication", "Frame", "SSTab1", ""},
    {"fraSerialConnection", "Frame", "fraCommuncication", "@220"},
    {"picPort", "PictureBox", "fraSerialConnection", ""},
    {"labComPort", "Label", "fraSerialConnection", "@221"},
    {"cmbCOMPorts", "ComboBox", "fraSerialConnection", ""},
    {"fraService", "Frame", "SSTab1", ""},
    {"Frame1", "Frame", "fraService", "@251"},
    {"chkUPSinstall", "CheckBox", "Frame1", "@250"},
    {"chkEnableNotifications", "CheckBox", "Frame1", "@252"},
    {"txtFirstFalueTime", "TextBox", "Frame1", ""},
    {"UpDownFirstFalueTime", "UpDown", "Frame1", ""},
    {"txtSubsequentFailureTime", "TextBox", "Frame1", ""},
    {"UpDownSubsequentFailureTime", "UpDown", "Frame1", ""},
    {"Label3", "Label", "Frame1", "@253"},
    {"Label2", "Label", "Frame1", "@254"},
    {"Frame2", "Frame", "fraService", "@258"},
    {"chkEnableCriticalAlarmTime", "CheckBox", "Frame2", "@259"},
    {"txtCriticalAlarmTime", "TextBox", "Frame2", ""},
    {"UpDownCriticalAlarmTime", "UpDown", "Frame2", ""},
    {"chkShutDownAction", "CheckBox", "Frame2", "@260"},
    {"txtExecuteProgramm", "TextBox", "Frame2", ""},
    {"cmdSearchProgramm", "CommandButton", "Frame2", "@261"},
    {"cboShutDownOption", "ComboBox", "Frame2", ""},
    {"chkIgnoreMissingUPS", "CheckBox", "Frame2", "@263"},
    {"Label10", "Label", "Frame2", "@255"},
    {"Label8", "Label", "Frame2", "@257"},
    {"Label7", "Label", "Frame2", "@262"},
    {"fraHistory", "Frame", "SSTab1", ""},
    {"labHistoryRange", "Label", "fraHistory", "@3621"},
    {"cboHistoryRange", "ComboBox", "fraHistory", ""},
    {"cmdHistoryRefresh", "CommandButton", "fraHistory", "@3625"},
    {"cmdHistoryExport", "CommandButton", "fraHistory", "@3626"},
    {"chtHistory", "TimelineChart", "fraHistory", ""},
    {"lvwHistory", "ListView", "fraHistory", ""},
    {"labHistoryNote", "Label", "fraHistory", ""},
    {"fraStatus", "Frame", "fraService", "@3665"},
    {"lblMainsStatus", "Label", "fraStatus", ""},
    {"lblUpsStatus", "Label", "fraStatus", ""},
    {"lblLastShutdown", "Label", "fraStatus", ""},
    {"lblSettingsLocked", "Label", "fraSettings", "@3685"},
    {"lblFirmwareLocked", "Label", "fraFirmware", "@3686"},
    {"cmdResetBatteryStatus", "CommandButton", "", "@114"},
    {"cmdDefaultValues", "CommandButton", "", "@110"},
    {"cmdOK", "CommandButton", "", "@111"},
    {"cmdCancel", "CommandButton", "", "@112"},
    {"cmdApply", "CommandButton", "", "@113"},
    {"stbStatusBar", "StatusBar", "", ""},
    {"MSComm1", "MSComm", "", ""},
    {"timGetBatteryChargeRequest", "Timer", "", ""},
    {"timShowLedStatus", "Timer", "", ""},
    {"timFirstNotification", "Timer", "", ""},
    {"timSubsequentNotification", "Timer", "", ""},
    {"timCriticalAlarm", "Timer", "", ""},
    {"imgList1616", "ImageList", "", ""},
    {"imgListIcon3232", "ImageList", "", ""},
    {"imgListAboutBox", "ImageList", "", ""},
    {"shpCTS", "Shape", "", ""},
    {"shpDCD", "Shape", "", ""},
};

// Walks the design table against a freshly built window, then walks the window's own control list
// to look for names used twice.
TEST(FrmMainTest, EveryDesignedControlIsThereInItsContainer) {
  frmMain f;
  for (const auto& e : kDesign) {
    // The lookup result is dereferenced below, so a missing control has to end the test here. The
    // rows after it and the duplicate check are then not reached; fix the first missing name
    // before reading anything into the rest.
    Control* c = f.Find(e.name);
    ASSERT_NE(c, nullptr) << e.name;
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(c->Kind(), e.kind) << e.name;
    // A control directly on the window has no container; the null pointer is turned into "" so
    // that it matches the table's notation.
    std::string container = c->Container() ? c->Container()->Name() : "";
    EXPECT_EQ(container, e.container) << e.name;
    if (*e.caption) {
      EXPECT_EQ(c->Caption(), e.caption) << e.name;
    }
    // Parent and container differ: a control nested several frames deep still has the window
    // itself as parent, while Container() gives the frame around it.
    EXPECT_EQ(c->Parent(), &f) << e.name;
  }
  // Find() yields a single control per name, so the loop above cannot reveal a second one with the
  // same name. insert() reports false in .second when the name is already in the set.
  std::set<std::string> names;
  for (Control* c : f.Controls()) {
    EXPECT_TRUE(names.insert(c->Name()).second) << "registered twice: " << c->Name();
  }
  EXPECT_EQ(f.caption, "@101");
}

// Ties the tab numbers to captions and frames, so that inserting or reordering a tab without
// moving its frame along is caught.
TEST(FrmMainTest, TabsHoldTheirFramesInOrder) {
  frmMain f;
  // Must hold before the loop, which asks for tabs 0 to 5.
  ASSERT_EQ(f.SSTab1.TabCount(), 6);
  // The position in this array is the expected tab number.
  const char* frames[] = {"fraAbout", "fraSettings", "fraFirmware", "fraCommuncication", "fraService",
                          "fraHistory"};
  for (int i = 0; i < 6; ++i) {
    // The first five captions are consecutive, "@102" for tab 0 up to "@106" for tab 4; the
    // history tab, number 5, breaks the sequence with "@3620".
    EXPECT_EQ(f.SSTab1.TabAt(i).caption, "@" + std::to_string(i < 5 ? 102 + i : 3620));
    EXPECT_TRUE(f.SSTab1.TabAt(i).visible);
    Control* frame = f.Find(frames[i]);
    // All six frames share the container SSTab1, so the container alone does not say which tab a
    // frame belongs to; this number does.
    EXPECT_EQ(frame->ContainerTab(), i) << frames[i];
  }
  EXPECT_EQ(f.SSTab1.CurrentTab(), 0);
}

TEST(FrmMainTest, UpDownsHaveTheirLimitsStepsAndBuddies) {
  frmMain f;
  // The rows hold references, so they look at the live controls of f and &r.buddy is the address
  // of the real text box. Copies would make the buddy comparison below fail.
  struct Row {
    UpDown& ud;
    TextBox& buddy;
    // max also decides the expected text length of the buddy, by its number of digits: 15 gives 2,
    // 165 gives 3 and 2880 gives 4. Raising a limit past a power of ten means widening the text
    // box too.
    int min, max, step, start;
  } rows[] = {
      {f.UpDoTWLMin, f.txtTWLMin, 0, 15, 1, 0},
      {f.UpDoTWLSec, f.txtTWLSec, 0, 59, 1, 0},
      {f.UpDoSDTMin, f.txtSDTMin, 0, 165, 1, 0},
      {f.UpDoSDTSec, f.txtSDTSec, 0, 59, 1, 0},
      {f.UpDoPOTMin, f.txtPOTMin, 0, 15, 1, 0},
      {f.UpDoPOTSec, f.txtPOTSec, 0, 59, 1, 0},
      {f.UpDoLCS, f.txtLCS, 500, 2880, 10, 800},  // the default load current
      {f.UpDownFirstFalueTime, f.txtFirstFalueTime, 0, 999, 1, 0},
      {f.UpDownSubsequentFailureTime, f.txtSubsequentFailureTime, 0, 999, 1, 0},
      {f.UpDownCriticalAlarmTime, f.txtCriticalAlarmTime, 0, 99, 1, 0},
  };
  for (auto& r : rows) {
    EXPECT_EQ(r.ud.Min(), r.min) << r.ud.Name();
    EXPECT_EQ(r.ud.Max(), r.max) << r.ud.Name();
    EXPECT_EQ(r.ud.Increment(), r.step) << r.ud.Name();
    EXPECT_EQ(r.ud.Buddy(), &r.buddy) << r.ud.Name();
    // The buddy can hold the widest number of the range, typed.
    EXPECT_EQ(r.buddy.MaxLength(), static_cast<int>(std::to_string(r.max).size())) << r.ud.Name();
    // Start text and start value are checked separately because they are stored in two controls;
    // for the load current the box must read "800" while the UpDown holds 800.
    EXPECT_EQ(r.buddy.Text(), std::to_string(r.start)) << r.ud.Name();
    EXPECT_EQ(r.ud.Value(), r.start) << r.ud.Name();
  }
}

TEST(FrmMainTest, TimersLedsAndOtherDesignValues) {
  frmMain f;
  EXPECT_EQ(f.timShowLedStatus.Interval(), 500);
  EXPECT_EQ(f.timGetBatteryChargeRequest.Interval(), 60000);
  // Of the five timers checked here, this one runs by design; the other four wait until something
  // enables them.
  EXPECT_TRUE(f.timGetBatteryChargeRequest.TimerEnabled());
  for (Timer* t : {&f.timShowLedStatus, &f.timFirstNotification, &f.timSubsequentNotification,
                   &f.timCriticalAlarm}) {
    EXPECT_FALSE(t->TimerEnabled()) << t->Name();
    // The LED timer has its own interval, 500, checked above; the remaining three share 1000.
    if (t != &f.timShowLedStatus) {
      EXPECT_EQ(t->Interval(), 1000) << t->Name();
    }
  }
  for (Shape* led : {&f.shpCTS, &f.shpDCD}) {
    EXPECT_EQ(led->ShapeType(), Shape::kCircle);
    EXPECT_EQ(led->FillColor(), kColorRed);
    EXPECT_EQ(led->BorderWidth(), 2);
    EXPECT_EQ(led->WidthTwips(), 225);
  }
  EXPECT_FALSE(f.cmdResetBatteryStatus.Visible());
  // A lower bound, so further panels can be added without touching this test.
  EXPECT_GE(f.stbStatusBar.PanelCount(), 3);
  // Guards the two ListItem() calls below, which need indices 1 and 2 to exist.
  ASSERT_EQ(f.cboShutDownOption.ListCount(), 3);
  EXPECT_EQ(f.cboShutDownOption.ListItem(1), "@271");
  EXPECT_EQ(f.cboShutDownOption.ListItem(2), "@273");
  // Placeholders until the catalogue is read, so a stored index 0..3 can be selected.
  EXPECT_EQ(f.cmbAccuType.List(), (std::vector<std::string>{"0", "1", "2", "3"}));
  // Locked is independent of Enabled: a later test expects this box to stay enabled while the
  // firmware update controls are switched off.
  EXPECT_TRUE(f.txtFirmware_Version.Locked());
  EXPECT_EQ(f.WidthTwips(), 8555);
  EXPECT_EQ(f.HeightTwips(), 6510);
  EXPECT_FALSE(f.Visible());
  EXPECT_FALSE(f.mEditable);
  // The two slots exist from the start, and slot 0 is expected to be empty, so code using it has
  // to reckon with a null pointer.
  EXPECT_EQ(f.mMessageWindows.size(), 2u);
  EXPECT_EQ(f.mMessageWindows[0], nullptr);
}

TEST(FrmMainTest, TimersRunOnTheBoundPumpAndStopWithTheWindow) {
  VirtualPump pump;
  int ticks = 0;
  {
    // The inner scope destroys the window while the pump and the counter live on. That order is
    // the point of the test: a timer still registered with the pump would afterwards call into a
    // destroyed window.
    frmMain f;
    // No enabling is needed, since this timer is switched on by design; binding it to the pump is
    // enough to start it.
    f.timGetBatteryChargeRequest.OnTimer = [&] { ++ticks; };
    f.BindTimers(&pump);
    // Three full intervals of 60000 ms. The third tick falls due exactly at the end of the run and
    // counts, hence 3 and not 2.
    pump.RunFor(3 * 60000);
    EXPECT_EQ(ticks, 3);
  }
  pump.RunFor(5 * 60000);  // the window is gone: no tick may reach it
  // A timer that had outlived the window would have brought the count to 8.
  EXPECT_EQ(ticks, 3);
}

TEST(FrmMainTest, OptionButtonsOfThePowerFailLevelExcludeEachOther) {
  frmMain f;
  // Button 1 is selected first so that finding it clear at the end shows that it was cleared by
  // button 0, and not that it was never set.
  f.optPowerFailLevel[1].SetValue(true);
  f.optPowerFailLevel[0].SetValue(true);
  EXPECT_TRUE(f.optPowerFailLevel[0].Value());
  EXPECT_FALSE(f.optPowerFailLevel[1].Value());
}

// The test installs no query handler of its own. A plain Form agrees to unload in that case, so
// the refusal seen here comes from the window itself.
TEST(FrmMainTest, CloseCommandIsRefusedOtherReasonsRunTheCloseSequence) {
  frmMain f;
  int closed = 0;
  f.CloseSequence = [&] { ++closed; };
  EXPECT_FALSE(f.QueryUnload(kUnloadFormControlMenu));
  // A refused close must leave the close sequence untouched, because the program carries on
  // running afterwards.
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(f.QueryUnload(kUnloadAppWindows));
  EXPECT_EQ(closed, 1);
}

TEST(FrmMainTest, EnableHelpersTouchOnlyTheirFramesContents) {
  frmMain f;
  f.EnableUpsSettingControls(false);
  // The casts give the braced list a single element type; without them the loop could not deduce
  // one from the different control classes. The sample covers both settings frames and one deeper
  // level: the option button sits in fraPowerFailLevel, and that inner frame is disabled along
  // with its contents.
  for (Control* c : {static_cast<Control*>(&f.chkTWL), static_cast<Control*>(&f.UpDoSDTMin),
                     static_cast<Control*>(&f.optPowerFailLevel[1]), static_cast<Control*>(&f.cmbAccuType),
                     static_cast<Control*>(&f.txtLCS), static_cast<Control*>(&f.fraPowerFailLevel)}) {
    EXPECT_FALSE(c->Enabled()) << c->Name();
  }
  // The two outer frames stay enabled themselves, as do controls on the window, on the firmware
  // tab and on the service tab.
  for (Control* c : {static_cast<Control*>(&f.Settings_UPS_Frame), static_cast<Control*>(&f.Settings_Battery_Frame),
                     static_cast<Control*>(&f.cmdDefaultValues), static_cast<Control*>(&f.txtBinFile),
                     static_cast<Control*>(&f.chkUPSinstall)}) {
    EXPECT_TRUE(c->Enabled()) << c->Name();
  }
  f.EnableFirmwareControls(false);
  EXPECT_FALSE(f.cmdStartUpgrade.Enabled());
  EXPECT_FALSE(f.txtBinFile.Enabled());
  EXPECT_TRUE(f.fraFirmWareUpdate.Enabled());
  // This box is on the same tab but in the neighbouring frame fraUPSFirmwareOS, so the helper must
  // work on fraFirmWareUpdate and not on the whole tab.
  EXPECT_TRUE(f.txtFirmware_Version.Enabled());
  f.EnableUpsSettingControls(true);
  EXPECT_TRUE(f.chkTWL.Enabled());
}

TEST(FrmMainTest, StyleObjectReadsAndWritesItsClientsStyleBits) {
  frmMain f;
  // A reference to the window's own style object; a copy would leave the member without its
  // client.
  clsStyle& s = f.mStyle;
  s.SetWhatsThisButton(true);  // no client yet: nothing happens
  EXPECT_FALSE(s.WhatsThisButton());
  EXPECT_EQ(s.hWnd(), 0u);
  s.SetClient(&f);
  EXPECT_TRUE(s.Titlebar());
  EXPECT_TRUE(s.ControlBox());
  s.SetWhatsThisButton(true);
  s.SetTopMost(true);
  // An exact comparison: both bits are set and no other extended bit has been disturbed.
  EXPECT_EQ(f.ExStyle(), kWsExContextHelp | kWsExTopmost);
  s.SetWhatsThisButton(false);
  // Clearing one style must leave the other in place, so the setter has to mask out its own bit
  // and not rewrite the whole value.
  EXPECT_EQ(f.ExStyle(), kWsExTopmost);
  s.SetMinButton(false);
  EXPECT_EQ(f.Style() & kWsMinimizeBox, 0u);
  // One caption bit alone still counts as a title bar.
  f.SetStyle((f.Style() & ~kWsCaption) | 0x800000);
  // The Windows caption style consists of two bits, 0x800000 and 0x400000. With one of them left,
  // a test for equality with the full mask would say no; the getter has to accept any overlap.
  EXPECT_TRUE(s.Titlebar());
}

TEST(FrmMainTest, TabPicturesUseTheirFixedImageNumbers) {
  frmMain f;
  // Assigns the pictures by number, so the order of images in the lists matters: exchanging two
  // images there changes what the tabs show without any error.
  f.ShowTabPictures();
  EXPECT_EQ(f.picAbout.PictureList(), &f.imgListAboutBox);
  EXPECT_EQ(f.picAbout.PictureIndex(), 1);
  // Picture numbers start at 1, with 0 standing for no picture. The five rows use 1 to 5 once
  // each, so the list needs at least five images; SetPicture() refuses a number beyond the end and
  // leaves the control as it was.
  struct { PictureBox& pic; int index; } rows[] = {
      {f.picSettings, 4}, {f.picBattery, 1}, {f.picInfo, 2}, {f.picPort, 3}, {f.picUpgrade, 5}};
  for (auto& r : rows) {
    EXPECT_EQ(r.pic.PictureList(), &f.imgListIcon3232) << r.pic.Name();
    EXPECT_EQ(r.pic.PictureIndex(), r.index) << r.pic.Name();
  }
  EXPECT_EQ(f.imgListIcon3232.MaskColor(), 0x800000u);
}

}  // namespace
}  // namespace mg
