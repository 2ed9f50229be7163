// Apply, OK and Cancel against the simulated UPS: an edited value is stored,
// written to the UPS and reads back unchanged; OK puts the window away;
// Cancel brings the stored settings back and stores nothing.
#include <gtest/gtest.h>

#include "configuration/read_write_fixture.h"
#include "shell/apply_ok_cancel.h"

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
  ctx.hooks.checkInputValid = [] { return false; };
  main.txtTWLSec.SetText("33");
  main.cmdOK.Click();
  EXPECT_TRUE(registry.written.empty());
  EXPECT_TRUE(SimCommands().empty());
  EXPECT_TRUE(main.Visible()) << "OK keeps the window when the input is refused";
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

}  // namespace
}  // namespace mg::test
