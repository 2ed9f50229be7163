// The firmware tab's buttons: files refused before anything is sent, the
// window's controls while an upgrade runs and after every way out, the
// cancel button, and the percentage text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "firmware_fixture.h"

namespace mg::test {
namespace {

// The controls an upgrade turns off, as one line.
std::string Controls(const frmMain& m) {
  // Gives text rather than a bool, so that a failed comparison shows the state of all the listed
  // controls at once.
  auto on = [](const Control& c) { return c.Enabled() ? "1" : "0"; };
  return std::string("ports ") + on(m.cmbCOMPorts) + " open " + on(m.cmdOpenBinFile) + " file " +
         on(m.txtBinFile) + " start " + on(m.cmdStartUpgrade) + " | apply " + on(m.cmdApply) +
         " cancel " + on(m.cmdCancel) + " ok " + on(m.cmdOK) + " defaults " +
         on(m.cmdDefaultValues) + " | pointer " + std::to_string(m.MousePointer());
}

// The defaults button reads 0 even when idle, because the tests that compare with this line turn
// it off first. That shows an upgrade putting back the earlier state instead of simply enabling
// everything.
const char* const kIdle = "ports 1 open 1 file 1 start 1 | apply 1 cancel 1 ok 1 defaults 0 | pointer 0";
const char* const kBusy = "ports 0 open 0 file 0 start 0 | apply 0 cancel 0 ok 0 defaults 0 | pointer 11";

TEST_F(FirmwareTest, FilesThatCannotBeAnImageAreRefusedWithTheirMessageAndNothingIsSent) {
  StartSim();
  main.cmdDefaultValues.SetEnabled(false);  // stays as it was
  struct Case {
    const char* what;
    std::string file;
    int message;
  };
  // The three files that cannot be read share message 1049, while a short file and one without the
  // mark have their own.
  const Case cases[] = {
      {"no name", "", 1049},
      {"no such file", files.Dir() + "/missing.bin", 1049},
      {"a directory", files.Dir(), 1049},
      {"too short", files.Write("short.bin", ImageFileBytes(kImageFileMinBytes - 2)), 2300},
      {"no UPG mark", files.Write("other.bin", ImageFileBytes(kImageFileMinBytes, false)), 2301},
  };
  for (const Case& c : cases) {
    // Each case expects exactly one box, so those of the case before have to go.
    dialogs.boxes.clear();
    main.txtBinFile.SetText(c.file);
    main.cmdStartUpgrade.Click();
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{S(c.message)}) << c.what;
    EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconInformation) << c.what;
    EXPECT_EQ(Controls(main), kIdle) << c.what;
  }
  // Checked once after the loop, so it holds for all five files: the refusal comes before the port
  // is touched.
  EXPECT_EQ(link.OpenCount(), 0) << "the port was never opened";
  EXPECT_TRUE(SimCommands().empty());
  EXPECT_EQ(refreshes, 0);
}

TEST_F(FirmwareTest, StartTurnsTheControlsOffForTheRunAndBackOnAfterEveryOutcome) {
  main.cmdDefaultValues.SetEnabled(false);
  main.txtBinFile.SetText(goodImage);
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // Completed; stopped by cancel; connection failed (the port is taken).
  const Case cases[] = {
      {"completed", [] {}},
      {"cancelled", [&] { AtBlock(30, [&] { main.cmdCancelUpgrade.Click(); }); }},
      {"no connection", [&] { link.FailNextOpen(kSerialErrPortInUse, "busy"); }},
  };
  StartSim();
  for (const Case& c : cases) {
    c.arrange();
    std::optional<std::string> during;
    AtBlock(20, [&] {
      // The controls are recorded before the second start is tried, so the line shows the first
      // run's work alone. The start button is off by now, which is why the handler is called
      // through OnClick and not Click.
      during = Controls(main);
      // A second start while one runs does nothing.
      main.cmdStartUpgrade.OnClick();
    });
    main.cmdStartUpgrade.Click();
    // Without a connection no block is sent, the bar does not reach 20 and `during` stays empty.
    if (std::string(c.what) != "no connection") {
      ASSERT_TRUE(during.has_value()) << c.what;
      EXPECT_EQ(*during, kBusy) << c.what;
    }
    EXPECT_EQ(Controls(main), kIdle) << c.what;
    EXPECT_FALSE(ctx.link.upgradeInProgress);
    pump.RunFor(2000);  // the UPS restarts
  }
  // The completed run and the one cancelled at 30 each send block 20 once. A second start that got
  // through would add to the 2.
  EXPECT_EQ(Count(BlocksReceived(), 20), 2) << "one upgrade at a time";
}

// A front end without the button (the command line) needs the outcome of
// the same start: nothing for a refused file, the dialogue's otherwise.
TEST_F(FirmwareTest, StartUpgradeGivesTheOutcomeOfTheRun) {
  StartSim();
  main.txtBinFile.SetText(files.Write("short.bin", ImageFileBytes(kImageFileMinBytes - 2)));
  EXPECT_EQ(StartUpgrade(ctx), std::nullopt);
  EXPECT_TRUE(SimCommands().empty());

  main.txtBinFile.SetText(goodImage);
  EXPECT_EQ(StartUpgrade(ctx), UpgradeOutcome::Completed);
  pump.RunFor(2000);  // the UPS restarts
  // Subscribed only after the completed run. Set up earlier, it would fire at block 5 of that run
  // and cancel it.
  AtBlock(5, [&] { main.cmdCancelUpgrade.Click(); });
  EXPECT_EQ(StartUpgrade(ctx), UpgradeOutcome::Cancelled);
  EXPECT_FALSE(ctx.link.upgradeInProgress);
}

TEST_F(FirmwareTest, CancelWithoutAnUpgradeResetsTheBarAndEnablesTheControls) {
  // Puts the window into its busy state by hand, with a bar at 500 of 2047 and the matching 24.4,
  // so that the click has something to undo.
  EnableUpgradeControls(ctx, false);
  main.ProgressBar.SetRange(0, 2047);
  (void)main.ProgressBar.SetValue(500);
  main.labProzent.SetCaption("24.4");
  main.cmdCancelUpgrade.Click();
  EXPECT_EQ(main.ProgressBar.Value(), 0);
  // The reset writes a bare "0", not the "0.0" that FormatPercent gives for the value 0.
  EXPECT_EQ(main.labProzent.Caption(), "0");
  EXPECT_TRUE(main.cmdStartUpgrade.Enabled());
  EXPECT_TRUE(main.cmbCOMPorts.Enabled());
}

TEST(PercentText, OneDecimalWithTheGivenSeparator) {
  struct Case {
    int value, max;
    const char* sep;
    const char* text;
  };
  // Results are rounded to one decimal: 10 / 2047 is 0.489 %, shown as 0.5, and 2046 / 2047 is
  // 99.95 %, shown as 100.0 one step before the end. A maximum of 0 gives 0.0 instead of a
  // division by zero. The last separator is two bytes long in UTF-8, and its literal is split
  // because "\xAB3" would be read as a single escape.
  const Case cases[] = {
      {0, 2047, ".", "0.0"},     {1, 2047, ".", "0.0"},       {10, 2047, ",", "0,5"},
      {1023, 2047, ".", "50.0"}, {2046, 2047, ",", "100,0"},  {2047, 2047, ".", "100.0"},
      {2047, 0, ".", "0.0"},     {1, 3, "\xD9\xAB", "33\xD9\xAB" "3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatPercent(c.value, c.max, c.sep), c.text) << c.value << "/" << c.max;
}

TEST(PercentText, SeparatorFollowsTheUsersLocaleAndFallsBackToAPoint) {
  const char* old = std::getenv("LC_ALL");
  // Copied at once, because setenv may invalidate the pointer that getenv returned. Afterwards
  // `old` only tells whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserDecimalSeparator(), ".");
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_EQ(UserDecimalSeparator(), ".") << "a locale the system lacks";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const std::string german = UserDecimalSeparator();
  // Restored before the skip below, which leaves the test, so that later tests do not run under
  // the German locale.
  if (old) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
  // A missing locale falls back to a point, as checked above, so a point here is taken to mean
  // that de_DE is not installed.
  if (german == ".") GTEST_SKIP() << "no German locale installed here";
  EXPECT_EQ(german, ",");
}

}  // namespace
}  // namespace mg::test
