// Apply, OK and Cancel against the simulated UPS: an edited value is stored,
// written to the UPS and reads back unchanged; OK puts the window away;
// Cancel brings the stored settings back and stores nothing.
#include <gtest/gtest.h>

#include "configuration/read_write_fixture.h"
#include "shell/apply_ok_cancel.h"
#include "shell/input_rules.h"
#include "shell/main_window_rules.h"
#include "support/language_ids.h"
#include "support/text_number.h"

namespace mg::test {
namespace {

class ApplyOkCancelTest : public ReadWriteTest {
 protected:
  void SetUp() override {
    ReadWriteTest::SetUp();
    ConnectTo("02.07");
    UseCatalogue({Battery("A", -5, 45, 48, "OFF", "OFF", "OFF")});
    ASSERT_TRUE(main.cmbAccuType.SetListIndex(0));
    ASSERT_TRUE(ReadUpsConfiguration(ctx, false));
    AttachApplyOkCancel(ctx);
    AttachMainWindowRules(ctx);
    main.SetVisible(true);
    ups->Device().Log().Clear();
    registry.written.clear();
  }
};

TEST_F(ApplyOkCancelTest, ApplyStoresWritesAndReadsTheEditedValueBack) {
  main.chkTWL.SetValue(1);
  main.txtTWLMin.SetText("1");
  main.txtTWLSec.SetText("20");
  main.cmdApply.Click();
  pump.RunFor(10);

  EXPECT_TRUE(dialogs.boxes.empty()) << "verification found a difference";
  EXPECT_EQ(ups->Device().Value("TWL"), 80);
  EXPECT_EQ(main.txtTWLMin.Text(), "1");
  EXPECT_EQ(main.txtTWLSec.Text(), "20");
  EXPECT_FALSE(registry.written.empty()) << "settings stored";
  EXPECT_TRUE(main.Visible()) << "Apply keeps the window open";
}

TEST_F(ApplyOkCancelTest, RefusedInputStoresAndSendsNothing) {
  // Shut down with a program to run, but none named: the check refuses.
  main.chkUPSinstall.SetValue(1);
  main.chkEnableCriticalAlarmTime.SetValue(1);
  main.chkShutDownAction.SetValue(1);
  main.txtExecuteProgramm.SetText("");
  main.txtTWLSec.SetText("33");
  main.cmdOK.Click();
  pump.RunFor(10000);
  EXPECT_EQ(Boxes(), std::vector<std::string>{S(1058)});
  EXPECT_TRUE(registry.written.empty());
  EXPECT_TRUE(SimCommands().empty());
  EXPECT_TRUE(main.Visible()) << "OK keeps the window when the input is refused";
}

// Typing 99 into the TWL minutes used to reach the UPS as "#TWL=5960",
// be refused there, and leave 99 in the store. The field now stops it.
TEST_F(ApplyOkCancelTest, OutOfRangeMinutesEndAtTheFieldAndApplySendsTheCorrectedValue) {
  main.chkTWL.SetValue(1);
  main.txtTWLSec.SetText("0");
  main.txtTWLMin.SetFocus();
  main.txtTWLMin.SetText("99");
  main.FocusChangedByUser(&main.cmdApply);
  EXPECT_EQ(Boxes(), std::vector<std::string>{S(1041) + "\r\r" + S(1042) + " 15 " + S(1043)});
  EXPECT_EQ(main.txtTWLMin.Text(), "15");
  EXPECT_TRUE(registry.written.empty());
  EXPECT_TRUE(SimCommands().empty());

  dialogs.boxes.clear();
  main.cmdApply.Click();
  pump.RunFor(10);
  EXPECT_TRUE(dialogs.boxes.empty()) << Boxes().front();
  EXPECT_EQ(ups->Device().Value("TWL"), 900);
  EXPECT_EQ(TextToInt(Mirror("txtTWLMin")), 15);
}

TEST_F(ApplyOkCancelTest, StoreRefusingTheSaveIsReportedInTheUsersLanguage) {
  registry.FailNextWrites(1000, 5);
  main.cmdApply.Click();
  pump.RunFor(10);
  EXPECT_EQ(Boxes(), std::vector<std::string>{S(kTextSettingsNotStored)});
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconError);
  EXPECT_TRUE(SimCommands().empty()) << "nothing applied that the store does not hold";
}

TEST_F(ApplyOkCancelTest, OkPutsTheWindowAwayAndCancelStoresNothing) {
  main.cmdOK.Click();
  EXPECT_FALSE(main.Visible());

  main.SetVisible(true);
  registry.written.clear();
  const std::string stored = main.txtTWLSec.Text();
  main.txtTWLSec.SetText("44");
  main.cmdCancel.Click();
  EXPECT_TRUE(registry.written.empty());
  EXPECT_FALSE(main.Visible());
  EXPECT_EQ(main.txtTWLSec.Text(), stored);
}

// The monitoring works from the settings as applied: a time edited in the
// window counts from Apply on, and Cancel leaves the applied one in force.
TEST_F(ApplyOkCancelTest, TheCriticalAlarmCountsTheAppliedTimeNotTheEditedOne) {
  // Tray monitoring with the alarm on and no shutdown: the alarm's timer
  // stops the moment it acts.
  main.chkUPSinstall.SetValue(1);
  main.chkEnableCriticalAlarmTime.SetValue(1);
  main.txtCriticalAlarmTime.SetText("1");
  main.chkShutDownAction.SetValue(0);
  ASSERT_TRUE(main.cboShutDownOption.SetListIndex(0));
  main.cmdApply.Click();
  pump.RunFor(10);
  ASSERT_TRUE(dialogs.boxes.empty());
  ASSERT_TRUE(ctx.settings.upsMonitoring);

  // Seconds from the CD edge until the alarm acts (tick C/1000 + 2).
  auto alarmActsAfter = [&] {
    const std::int64_t edge = pump.NowMs();
    ups->SetCd(false);
    pump.RunFor(0);
    EXPECT_TRUE(main.timCriticalAlarm.TimerEnabled());
    const bool acted = pump.RunUntil([&] { return !main.timCriticalAlarm.TimerEnabled(); },
                                     10 * 60 * 1000);
    ups->SetCd(true);
    pump.RunFor(0);
    return acted ? (pump.NowMs() - edge) / 1000 : -1;
  };

  main.txtCriticalAlarmTime.SetText("3");
  EXPECT_EQ(alarmActsAfter(), 62) << "an edit without Apply changes nothing";
  main.cmdCancel.Click();
  EXPECT_EQ(main.txtCriticalAlarmTime.Text(), "1");
  EXPECT_EQ(alarmActsAfter(), 62);

  main.SetVisible(true);
  main.txtCriticalAlarmTime.SetText("3");
  main.cmdApply.Click();
  pump.RunFor(10);
  ASSERT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(alarmActsAfter(), 182);
}

}  // namespace
}  // namespace mg::test
