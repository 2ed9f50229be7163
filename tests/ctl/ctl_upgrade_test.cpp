// mainsguardctl upgrade in-process against the simulated UPS: a block the
// UPS refuses over and over asks, and only --yes goes on; on a terminal the
// progress bar is one line redrawn in place up to the complete image; an
// interrupt cancels after the current block, and the next run completes
// the firmware from the boot loader.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "firmware/firmware_fixture.h"
#include "tests/e2e/upgrade_checks.h"
#include "tests/ctl/ctl_rig.h"

namespace mg::test {
namespace {

class CtlUpgrade : public CtlRigTest {
 protected:
  void SetUp() override {
    CtlRigTest::SetUp();
    image = files.Write("fw.bin", ImageFileBytes());
  }
  // A UPS on firmware 02.00 that restarts into 02.07 after a good image,
  // answering at once.
  void StartUpgradableSim() { StartSim({"--full-speed", "--gap", "0", "--firmware", "02.00", "--upgrade-to", "02.07"}); }

  ImageFiles files;
  std::string image;
};

// What a terminal shows of `text`: a carriage return goes back to the
// start of the line, which the next characters overwrite. Each state of a
// line left by a carriage return goes to `redraws`.
std::vector<std::string> Screen(const std::string& text, std::vector<std::string>* redraws) {
  std::vector<std::string> rows{""};
  std::size_t col = 0;
  for (char c : text) {
    std::string& row = rows.back();
    if (c == '\n') {
      rows.emplace_back();
      col = 0;
    } else if (c == '\r') {
      redraws->push_back(row);
      col = 0;
    } else {
      if (col < row.size()) {
        row[col] = c;
      } else {
        row += c;
      }
      ++col;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

TEST_F(CtlUpgrade, ABlockRefusedOverAndOverAsksAndOnlyYesGoesOn) {
  // Block 10 refused nine times: the question comes at the fourth refusal
  // of each run.
  StartSim({"--full-speed", "--gap", "0", "--firmware", "02.00", "--upgrade-to", "02.07", "--resend-at", "10:9"});
  const CtlRun asked = Run({"upgrade", image});
  EXPECT_EQ(asked.code, 1);
  EXPECT_NE(asked.err.find("[not answered: give --yes to answer yes]"), std::string::npos) << asked.err;
  EXPECT_NE(asked.err.find("the UPS kept refusing a block"), std::string::npos) << asked.err;
  EXPECT_NE(asked.err.find("a question needed an answer"), std::string::npos) << asked.err;

  const CtlRun yes = Run({"--yes", "upgrade", image});
  EXPECT_EQ(yes.code, 0) << yes.err;
  EXPECT_NE(yes.err.find("[answered yes: --yes]"), std::string::npos) << yes.err;
  EXPECT_NE(SimLog().find("restart: normal firmware 02.07"), std::string::npos);
}

TEST_F(CtlUpgrade, OnATerminalTheBarRedrawsInPlaceUpToTheCompleteImage) {
  machine.terminal.isTerminal = true;
  machine.terminal.columns = 120;
  StartUpgradableSim();
  const CtlRun r = Run({"upgrade", image});
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> redraws;
  const std::vector<std::string> screen = Screen(r.err, &redraws);
  // Never more than one bar line: the bar went on showing different
  // percentages on its own row.
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < screen.size(); ++i)
    if (IsBarRow(screen[i])) rows.push_back(i);
  ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(screen);
  std::set<std::string> percents;
  for (const std::string& shown : redraws)
    if (IsBarRow(shown)) percents.insert(PercentOf(shown));
  EXPECT_GE(percents.size(), 3u) << "the bar moved while the blocks went";
  const std::string& bar = screen[rows[0]];
  EXPECT_EQ(PercentOf(bar), "100.0") << bar;
  EXPECT_NE(bar.find("firmware [########################################]"), std::string::npos) << bar;
  EXPECT_LT(bar.size(), 120u) << "the terminal never wraps it";
  // What came after the bar starts on a line of its own.
  EXPECT_EQ(bar.find("mainsguardctl"), std::string::npos);
  EXPECT_NE(r.err.find("the firmware upgrade is complete"), std::string::npos) << r.err;
  EXPECT_NE(SimLog().find("restart: normal firmware 02.07"), std::string::npos);
}

// An interrupt during the transfer is the Cancel button: the block on the
// line goes whole, then the UPS is told to restart and, without a complete
// firmware, waits in its boot loader. The next run completes the firmware
// from there; off a terminal its progress is one log line per tenth.
TEST_F(CtlUpgrade, AnInterruptCancelsAfterTheCurrentBlockAndTheNextRunCompletesTheFirmware) {
  StartUpgradableSim();
  machine.interruptsAtMs = {30000};  // the whole transfer takes about three minutes
  const CtlRun interrupted = Run({"upgrade", image});
  machine.interruptsAtMs.clear();
  EXPECT_EQ(interrupted.code, 1);
  EXPECT_NE(interrupted.err.find("the upgrade was cancelled"), std::string::npos) << interrupted.err;
  EXPECT_TRUE(CancelledPartWay(SimLog()));
  const CtlRun boot = Run({"status"});
  EXPECT_NE(boot.out.find("bootloader=yes\n"), std::string::npos) << boot.out << boot.err;

  const CtlRun again = Run({"upgrade", image});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.err.find('\r'), std::string::npos);
  EXPECT_TRUE(AllLogLines(again.err));
  std::size_t at = 0;
  for (int p = 10; p <= 100; p += 10) {
    const std::string line = "mainsguardctl: info: firmware upgrade " + std::to_string(p) + " %";
    EXPECT_EQ(CountOf(again.err, line + (p < 100 ? " (" : "\n")), 1) << line << "\n" << again.err;
    const std::size_t next = again.err.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << " in order";
    at = next == std::string::npos ? at : next;
  }
  EXPECT_NE(SimLog().find("restart: normal firmware 02.07"), std::string::npos);
  const CtlRun after = Run({"status"});
  EXPECT_NE(after.out.find("bootloader=no\nfirmware=USV 02.07\n"), std::string::npos) << after.out;
}

}  // namespace
}  // namespace mg::test
