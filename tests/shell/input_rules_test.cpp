// The input rules of the main window: a value typed into a field and the
// field left ends with the field's message and the corrected value, before
// anything is stored or sent; the monitoring options follow their check
// boxes; the defaults; and the check that runs before anything is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/read_write_fixture.h"
#include "platform/fake/fake_system.h"
#include "settings/registry_settings.h"
#include "settings/settings_records.h"
#include "shell/input_rules.h"
#include "shell/main_window_rules.h"

namespace mg::test {
namespace {

// Drives the main window's controls as a user would and checks the corrected values, the message
// boxes and which controls are enabled. InputRulesTest prepares a battery type and a valid window,
// attaches the rules and then clears the recorded messages, so each test starts from a quiet
// state. The field rules run when the focus leaves a field or an up-down control changes.
// CheckInputValidTest builds on the same fixture and calls the final check directly, after copying
// the controls into the settings.
constexpr int kInfo = kMbOk | kMbIconInformation;
constexpr int kExclamation = kMbOk | kMbIconExclamation;

class InputRulesTest : public ReadWriteTest {
 protected:
  void SetUp() override {
    ReadWriteTest::SetUp();
    ctx.system = &system;
    // One battery type allowing 700..2000 mA.
    BatteryType b = Battery("A", 0, 40, 48, "OFF", "OFF", "OFF");
    b.LoadCurrentLow = 700;
    b.LoadCurrentHigh = 2000;
    UseCatalogue({b});
    // A load current inside 700..2000 is in place before the rules are attached, so the window
    // starts from a value they accept.
    main.txtLCS.SetText("800");
    ASSERT_TRUE(main.cmbAccuType.SetListIndex(0));
    AttachMainWindowRules(ctx);
    main.chkSDT.SetValue(1);
    // Five minutes here give the alarm time its upper limit of 4, the figure used in
    // kAlarmMessage.
    main.txtSDTMin.SetText("5");
    // Setting up may itself have raised messages; the tests count boxes from zero.
    dialogs.boxes.clear();
  }
  // What a user does: click into the field, type, leave it.
  void TypeAndLeave(TextBox& field, const std::string& typed) {
    // The order matters: the field must have the focus before the text changes, because it is the
    // later loss of focus that runs the rule. The focus goes to cmdApply without clicking it, so
    // nothing is applied.
    field.SetFocus();
    field.SetText(typed);
    main.FocusChangedByUser(&main.cmdApply);
  }

  FakeSystemInfo system;
};

struct RuleCase {
  const char* field;
  const char* typed;
  std::string message;  // empty: no message
  const char* shown;    // the field's text afterwards
};

// Builds the expected text with the limit in the middle: for 15 it is text a, two carriage
// returns, text b, " 15 " and text c. The limit is the corrected value, too.
std::string Minutes(int a, int b, int max, int c) {
  return S(a) + "\r\r" + S(b) + " " + std::to_string(max) + " " + S(c);
}
// The seconds message names no limit, and a refused value becomes 0 and not 59.
std::string Seconds(int a, int b) { return S(a) + "\r\r" + S(b); }
// This and kAlarmMessage must stay above kRuleCases, which copies them while the program's statics
// are set up in order of definition.
const std::string kLcsMessage = S(1028) + "\r\r" + S(1029) + "700 " + S(1030) + " 2000.";
const std::string kAlarmMessage = S(1046) + "\r\r" + S(1047) + " 4 " + S(1048);

// SDT is ticked with 5 minutes; the battery type allows 700..2000 mA.
const RuleCase kRuleCases[] = {
    {"txtTWLMin", "99", Minutes(1041, 1042, 15, 1043), "15"},
    {"txtTWLMin", "16", Minutes(1041, 1042, 15, 1043), "15"},
    {"txtTWLMin", "15", "", "15"},
    {"txtTWLMin", "15.5", Minutes(1041, 1042, 15, 1043), "15"},
    {"txtTWLSec", "60", Seconds(1044, 1045), "0"},
    {"txtTWLSec", "59", "", "59"},
    {"txtSDTMin", "166", Minutes(1036, 1037, 165, 1038), "165"},
    {"txtSDTMin", "165", "", "165"},
    {"txtSDTSec", "75", Seconds(1039, 1040), "0"},
    {"txtPOTMin", "20", Minutes(1031, 1032, 15, 1033), "15"},
    {"txtPOTSec", "-3", Seconds(1034, 1035), "0"},  // pasted: the key filter lets no sign through
    {"txtPOTSec", "abc", "", "abc"},                // no number counts as 0, which is in range
    {"txtLCS", "2500", kLcsMessage, "2000"},
    {"txtLCS", "600", kLcsMessage, "700"},
    {"txtLCS", "", kLcsMessage, "700"},
    {"txtLCS", "2000", "", "2000"},
    {"txtLCS", "700", "", "700"},
    {"txtCriticalAlarmTime", "5", kAlarmMessage, "4"},
    {"txtCriticalAlarmTime", "12", kAlarmMessage, "4"},
    {"txtCriticalAlarmTime", "4", "", "4"},
    {"txtCriticalAlarmTime", "0", "", "0"},  // 0 is never corrected
};

TEST_F(InputRulesTest, TypedValueAndLeftFieldGiveTheMessageAndTheCorrectedValue) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(std::string(c.field) + " typed \"" + c.typed + "\"");
    // An alarm correction repeated within a second is made silently. The cases "5" and "12" both
    // end at 4, so without this reset the second would show no box and fail.
    ctx.shell.lastAlarmWarning.reset();
    // The txtSDTMin cases leave 165 behind, which would raise the alarm limit from 4 to 164 for
    // the cases after them.
    main.txtSDTMin.SetText("5");
    // The cast gives null for an unknown name as well as for a control that is not a text box, and
    // the assertion then ends the test before the pointer is used.
    auto* field = dynamic_cast<TextBox*>(main.Find(c.field));
    ASSERT_NE(field, nullptr);
    dialogs.boxes.clear();
    TypeAndLeave(*field, c.typed);
    if (c.message.empty()) {
      // The streamed part runs only when the check fails, that is when there is a box, so front()
      // is never called on an empty list.
      EXPECT_TRUE(dialogs.boxes.empty()) << Boxes().front();
    } else {
      ASSERT_EQ(dialogs.boxes.size(), 1u);
      EXPECT_EQ(dialogs.Last().text, c.message);
      EXPECT_EQ(dialogs.Last().flags, kInfo);
      EXPECT_EQ(dialogs.Last().caption, kAppTitle);
    }
    // Checked with and without a message: an accepted value must stay as typed, even "abc".
    EXPECT_EQ(field->Text(), c.shown);
  }
  EXPECT_TRUE(registry.written.empty()) << "a rule never stores";
}

TEST_F(InputRulesTest, AlarmTimeOnlyBoundWhileSdtIsOnAndNeverBelowZero) {
  main.chkSDT.SetValue(0);
  // With SDT unticked there is no upper limit, so 99 stays and no box appears.
  TypeAndLeave(main.txtCriticalAlarmTime, "99");
  EXPECT_EQ(main.txtCriticalAlarmTime.Text(), "99");
  EXPECT_TRUE(dialogs.boxes.empty());

  main.chkSDT.SetValue(1);
  // One below 0 minutes would be -1; the limit stops at 0, so the typed 1 becomes 0 and the
  // message names 0.
  main.txtSDTMin.SetText("0");
  TypeAndLeave(main.txtCriticalAlarmTime, "1");
  EXPECT_EQ(main.txtCriticalAlarmTime.Text(), "0");
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.Last().text, S(1046) + "\r\r" + S(1047) + " 0 " + S(1048));
}

TEST_F(InputRulesTest, AlarmUpDownCorrectsOnceAndTheLeaveRightAfterSaysNothingMore) {
  main.txtCriticalAlarmTime.SetFocus();
  // The limit is 4, so the step to 5 is taken back in the control and in its text field, with a
  // single message although both change. The focus stays in the field.
  main.UpDownCriticalAlarmTime.SetValue(5);
  EXPECT_EQ(main.UpDownCriticalAlarmTime.Value(), 4);
  EXPECT_EQ(main.txtCriticalAlarmTime.Text(), "4");
  EXPECT_EQ(main.ActiveControl(), &main.txtCriticalAlarmTime);
  ASSERT_EQ(Boxes(), std::vector<std::string>{kAlarmMessage});
  main.FocusChangedByUser(&main.cmdApply);
  EXPECT_EQ(dialogs.boxes.size(), 1u);

  // The same correction twice within a second warns once; a second later again.
  main.txtCriticalAlarmTime.SetText("9");
  main.txtCriticalAlarmTime.SetFocus();
  main.FocusChangedByUser(&main.cmdApply);
  EXPECT_EQ(main.txtCriticalAlarmTime.Text(), "4");
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  // Longer than the one second in which the same correction stays silent, so the next 9 brings a
  // second box.
  pump.RunFor(1500);
  TypeAndLeave(main.txtCriticalAlarmTime, "9");
  EXPECT_EQ(dialogs.boxes.size(), 2u);
}

TEST_F(InputRulesTest, LoadCurrentUpDownIsHeldToTheBatteryRange) {
  // 2100 is above the battery type's 2000. The control and its field are both set back, and the
  // one correction gives one message, not two.
  main.UpDoLCS.SetValue(2100);
  EXPECT_EQ(main.UpDoLCS.Value(), 2000);
  EXPECT_EQ(main.txtLCS.Text(), "2000");
  EXPECT_EQ(Boxes(), std::vector<std::string>{kLcsMessage});
}

TEST_F(InputRulesTest, NumberFieldsTakeDigitsOnlyAndListsTakeNoTyping) {
  // Each pair is the key pressed and what the handler leaves of it: 0 means the key is swallowed.
  // Backspace (8) must pass, or a typed digit could not be removed.
  for (const auto& [in, out] : std::vector<std::pair<int, int>>{
           {'0', '0'}, {'9', '9'}, {8, 8}, {'-', 0}, {'.', 0}, {' ', 0}, {'a', 0}, {22, 0}}) {
    int key = in;
    main.txtTWLMin.OnKeyPress(key);
    EXPECT_EQ(key, out) << in;
  }
  // OnKeyPress gets characters and OnKeyDown gets key codes, so 46 means the Delete key here and
  // not a full stop.
  int ascii = 'a', del = 46, down = 40;
  main.cmbCOMPorts.OnKeyPress(ascii);
  EXPECT_EQ(ascii, 0);
  main.cmbAccuType.OnKeyDown(del, 0);
  main.cboShutDownOption.OnKeyDown(down, 0);
  EXPECT_EQ(del, 0);
  EXPECT_EQ(down, 40) << "arrows still pick from the list";
}

TEST_F(InputRulesTest, MonitoringOptionsFollowTheirCheckBoxes) {
  struct Row {
    // The four check boxes as set, followed by what must be enabled. notifyOn follows install
    // alone, timesOn needs install and notify, alarmOn needs install and alarm, and programOn
    // needs install, alarm and action together. The third row shows this: action is ticked, but
    // without alarm the program field stays off.
    int install, notify, alarm, action;
    bool notifyOn, timesOn, alarmOn, programOn;
  };
  const Row rows[] = {
      {0, 1, 1, 1, false, false, false, false},
      {1, 0, 0, 0, true, false, false, false},
      {1, 1, 0, 1, true, true, false, false},
      {1, 0, 1, 0, true, false, true, false},
      {1, 1, 1, 1, true, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.install << r.notify << r.alarm << r.action);
    main.chkEnableNotifications.SetValue(r.notify);
    main.chkEnableCriticalAlarmTime.SetValue(r.alarm);
    main.chkShutDownAction.SetValue(r.action);
    // Set last, so the second row ticks monitoring after the other boxes have changed while it was
    // off. The enabled states must come from the values of all four boxes, not just from the box
    // that changed last.
    main.chkUPSinstall.SetValue(r.install);
    EXPECT_EQ(main.chkEnableNotifications.Enabled(), r.notifyOn);
    EXPECT_EQ(main.chkEnableCriticalAlarmTime.Enabled(), r.notifyOn);
    EXPECT_EQ(main.txtFirstFalueTime.Enabled(), r.timesOn);
    EXPECT_EQ(main.UpDownSubsequentFailureTime.Enabled(), r.timesOn);
    EXPECT_EQ(main.txtCriticalAlarmTime.Enabled(), r.alarmOn);
    EXPECT_EQ(main.UpDownCriticalAlarmTime.Enabled(), r.alarmOn);
    EXPECT_EQ(main.cboShutDownOption.Enabled(), r.alarmOn);
    EXPECT_EQ(main.chkShutDownAction.Enabled(), r.alarmOn);
    EXPECT_EQ(main.chkIgnoreMissingUPS.Enabled(), r.alarmOn);
    EXPECT_EQ(main.txtExecuteProgramm.Enabled(), r.programOn);
    EXPECT_EQ(main.cmdSearchProgramm.Enabled(), r.programOn);
  }
}

TEST_F(InputRulesTest, PotWarningIsForTheUsersOwnClick) {
  main.chkPOT.SetValue(1);
  main.chkPOT.SetValue(0);  // a stored or read setting filling the window
  EXPECT_TRUE(dialogs.boxes.empty());
  main.chkPOT.SetValue(1);
  // The focus is the only difference from the silent untick above: unticking warns when the check
  // box has the focus, and code that fills the window does not give it the focus.
  main.chkPOT.SetFocus();
  main.chkPOT.SetValue(0);
  ASSERT_EQ(Boxes(), std::vector<std::string>{S(1022) + "\r\r" + S(1023)});
  EXPECT_EQ(dialogs.Last().flags, kInfo);
  main.chkPOT.SetValue(1);
  EXPECT_EQ(dialogs.boxes.size(), 1u) << "ticking says nothing";
}

TEST_F(InputRulesTest, DefaultsFillTheWindowWithoutAnyMessageAndStoreNothing) {
  // These values differ from the defaults on purpose; a default that was not written would show up
  // below as the old value.
  main.chkUPSinstall.SetValue(1);
  main.txtTWLSec.SetText("33");
  main.txtCriticalAlarmTime.SetText("3");
  main.chkShutDownAction.SetValue(1);
  main.txtExecuteProgramm.SetText("/bin/true");
  ASSERT_TRUE(main.cboShutDownOption.SetListIndex(2));
  // The click writes many fields one after another, and none of the steps in between may set off a
  // field rule's message.
  main.cmdDefaultValues.Click();

  const std::vector<std::pair<TextBox*, const char*>> texts = {
      {&main.txtTWLMin, "0"}, {&main.txtTWLSec, "10"}, {&main.txtSDTMin, "5"}, {&main.txtSDTSec, "0"},
      {&main.txtPOTMin, "2"}, {&main.txtPOTSec, "0"}, {&main.txtLCS, "800"},
      {&main.txtFirstFalueTime, "5"}, {&main.txtSubsequentFailureTime, "60"},
      {&main.txtCriticalAlarmTime, "2"}, {&main.txtExecuteProgramm, ""}};
  for (const auto& [box, text] : texts) EXPECT_EQ(box->Text(), text) << box->Name();
  EXPECT_TRUE(main.optPowerFailLevel[0].Value());
  EXPECT_FALSE(main.optPowerFailLevel[1].Value());
  EXPECT_EQ(main.cboShutDownOption.ListIndex(), 1);
  EXPECT_EQ(main.chkUPSinstall.Value(), 0);
  EXPECT_EQ(main.chkEnableNotifications.Value(), 1);
  EXPECT_EQ(main.chkEnableCriticalAlarmTime.Value(), 1);
  EXPECT_EQ(main.chkShutDownAction.Value(), 0);
  EXPECT_EQ(main.chkIgnoreMissingUPS.Value(), 0);
  // The boxes hold 0 or 1 here, so a sum of 3 means that all three are ticked.
  EXPECT_EQ(main.chkTWL.Value() + main.chkSDT.Value() + main.chkPOT.Value(), 3);
  // Monitoring off: its options are greyed, yet hold their defaults.
  EXPECT_FALSE(main.txtCriticalAlarmTime.Enabled());
  EXPECT_FALSE(main.chkEnableNotifications.Enabled());
  EXPECT_TRUE(dialogs.boxes.empty()) << Boxes().front();
  EXPECT_TRUE(registry.written.empty());
}

class CheckInputValidTest : public InputRulesTest {
 protected:
  // Puts monitoring with an alarm time and an optional program into the window. txtSDTMin and
  // chkSDT are left alone, so they keep their values from the fixture or from an earlier step of
  // the test.
  void Monitoring(int alarmMinutes, int action, std::string program) {
    main.chkUPSinstall.SetValue(1);
    main.chkEnableCriticalAlarmTime.SetValue(1);
    main.txtCriticalAlarmTime.SetText(std::to_string(alarmMinutes));
    main.chkShutDownAction.SetValue(action);
    main.txtExecuteProgramm.SetText(std::move(program));
    // Brings the settings in line with the controls before CheckInputValid runs. The tests change
    // txtLCS, txtSDTMin and chkSDT after this call without copying again, and the check still
    // takes the new values into account.
    CopySettingsFromControls(ctx);
    // Drops messages raised while the fields were filled, so the boxes that follow come from later
    // steps.
    dialogs.boxes.clear();
  }
};

TEST_F(CheckInputValidTest, LoadCurrentIsCutToTensAndHeldToTheBatteryRange) {
  Monitoring(2, 0, "");
  // Cutting to tens comes before the range check: 2005 becomes 2000, which is allowed and passes
  // silently. Checked the other way round, 2005 would be over the limit and refused.
  main.txtLCS.SetText("2005");
  EXPECT_TRUE(CheckInputValid(ctx));
  EXPECT_EQ(main.txtLCS.Text(), "2000");
  main.txtLCS.SetText("805");
  EXPECT_TRUE(CheckInputValid(ctx));
  EXPECT_EQ(main.txtLCS.Text(), "800");
  EXPECT_TRUE(dialogs.boxes.empty());

  // Never left the field (Apply pressed by keyboard): corrected here, refused.
  main.txtLCS.SetText("2500");
  // The value is now valid, yet this call still fails, so the user sees the corrected figure
  // before anything is stored.
  EXPECT_FALSE(CheckInputValid(ctx));
  EXPECT_EQ(main.txtLCS.Text(), "2000");
  EXPECT_EQ(Boxes(), std::vector<std::string>{kLcsMessage});
}

TEST_F(CheckInputValidTest, AlarmNotBelowSdtAndMissingProgramAreBothReported) {
  // The fake keeps file names under their folder, whose key ends in a slash; the path used below
  // is the two put together.
  system.files["/opt/ups/"] = {"before-shutdown.sh"};
  Monitoring(3, 1, "/opt/ups/before-shutdown.sh");
  EXPECT_TRUE(CheckInputValid(ctx));
  EXPECT_TRUE(dialogs.boxes.empty());

  Monitoring(3, 1, "/opt/ups/gone.sh");
  // An alarm time equal to the SDT time is already too long: 3 is not below 3. The missing program
  // is reported as well, in a second box, so the check does not stop at the first problem.
  main.txtSDTMin.SetText("3");
  EXPECT_FALSE(CheckInputValid(ctx));
  ASSERT_EQ(Boxes(), (std::vector<std::string>{S(1055), S(1058)}));
  EXPECT_EQ(dialogs.boxes[0].flags, kExclamation);
  EXPECT_EQ(dialogs.boxes[1].flags, kExclamation);

  // With the action ticked, an empty program name counts as missing and gives the same message as
  // a file that is not there.
  Monitoring(3, 1, "");
  main.txtSDTMin.SetText("");  // counts as 0 minutes: no alarm ends before it
  EXPECT_FALSE(CheckInputValid(ctx));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{S(1055), S(1058)}));

  // SDT unticked, or monitoring off: the alarm time is free.
  Monitoring(3, 0, "");
  main.txtSDTMin.SetText("3");
  // The times are still 3 and 3, which was refused above; with SDT unticked they are no longer
  // compared. The empty program passes because its action is off.
  main.chkSDT.SetValue(0);
  EXPECT_TRUE(CheckInputValid(ctx));
}

}  // namespace
}  // namespace mg::test
