// The upgrade's progress on the command line: the bar redrawn in place on a
// terminal, whole log lines at each tenth elsewhere, and the rate and time
// left from the blocks done so far. The clock is a plain number here: the
// display takes the time it is given.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ctl/upgrade_progress.h"
#include "support/text_number.h"

namespace mg::ctl {
namespace {

constexpr int kMax = 2047;  // the window's bar runs over the block numbers

int Count(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

TEST(UpgradeProgress, BarRedrawsOneLineInPlaceAtMostEveryTenthOfASecond) {
  std::ostringstream out;
  UpgradeProgress bar(out, UpgradeProgress::Style::Bar, 120);
  // 2048 blocks at one per 5 ms: about 10 s, so about 100 redraws.
  for (int k = 0; k <= kMax; ++k) bar.Show(k, kMax, 5LL * k);
  const std::string text = out.str();
  EXPECT_EQ(Count(text, '\n'), 0) << "the line stays open for the next redraw";
  EXPECT_GE(Count(text, '\r'), 95);
  EXPECT_LE(Count(text, '\r'), 105);
  // The last value is always drawn, whatever the time since the one before.
  const std::string last = text.substr(text.rfind('\r') + 1);
  EXPECT_EQ(last.rfind("firmware [########################################]  100.0 %  ", 0), 0u) << last;
  EXPECT_TRUE(bar.LineOpen());
  bar.EndLine();
  bar.EndLine();  // only once
  EXPECT_EQ(out.str().substr(text.size()), "\n");
  EXPECT_FALSE(bar.LineOpen());
}

TEST(UpgradeProgress, EveryRedrawFitsTheTerminalAndCoversTheLineBefore) {
  for (int columns : {40, 80, 200}) {
    SCOPED_TRACE(columns);
    std::ostringstream out;
    UpgradeProgress bar(out, UpgradeProgress::Style::Bar, columns);
    // The rate text is longer once known ("-- blocks/s" at first), and
    // shorter again when it falls below ten.
    bar.Show(0, kMax, 0);
    bar.Show(100, kMax, 2000);
    bar.Show(101, kMax, 200000);
    std::string text = out.str();
    std::size_t longest = 0;
    std::size_t before = 0;
    for (std::size_t at = text.find('\r'); at != std::string::npos;) {
      const std::size_t next = text.find('\r', at + 1);
      const std::string drawn = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      // Never into the last column (some terminals wrap there), except that
      // a narrow terminal still gets the shortest bar.
      if (columns >= 80) {
        EXPECT_LT(drawn.size(), static_cast<std::size_t>(columns)) << drawn;
      }
      EXPECT_GE(drawn.size(), before) << "the rest of the longer line before stays visible: " << drawn;
      before = drawn.size();
      longest = std::max(longest, drawn.size());
      at = next;
    }
    EXPECT_GT(longest, 0u);
  }
}

TEST(UpgradeProgress, RateAndTimeLeftFollowTheBlocksDoneSinceTheStart) {
  std::ostringstream out;
  UpgradeProgress bar(out, UpgradeProgress::Style::Bar, 120);
  bar.Show(0, kMax, 1000);
  EXPECT_NE(bar.BarText(10, kMax, 1500).find("-- blocks/s  --:-- left"), std::string::npos)
      << "not within the first second";
  // 1024 blocks in 10 s; 1023 to go at 102.4 a second.
  EXPECT_NE(bar.BarText(1024, kMax, 11000).find("   50.0 %  102 blocks/s  0:10 left"), std::string::npos)
      << bar.BarText(1024, kMax, 11000);
  // A slow line: 5 blocks in 2 s, 2042 to go.
  EXPECT_NE(bar.BarText(5, kMax, 3000).find("2.5 blocks/s  13:37 left"), std::string::npos)
      << bar.BarText(5, kMax, 3000);
}

TEST(UpgradeProgress, LinesComeAtEachTenthOnly) {
  std::ostringstream out;
  UpgradeProgress lines(out, UpgradeProgress::Style::Lines, 80);
  for (int k = 0; k <= kMax; ++k) lines.Show(k, kMax, 10LL * k);
  lines.EndLine();  // nothing open on a pipe
  const std::string text = out.str();
  EXPECT_EQ(Count(text, '\r'), 0);
  EXPECT_EQ(Count(text, '\n'), 10) << text;
  std::istringstream in(text);
  std::string line;
  for (int p = 10; p <= 100; p += 10) {
    ASSERT_TRUE(std::getline(in, line));
    const std::string head = "mainsguardctl: info: firmware upgrade " + std::to_string(p) + " %";
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_EQ(line.find(" blocks/s, ") != std::string::npos, p < 100) << line;
  }
}

TEST(UpgradeProgress, DurationsReadAsMinutesOrHours) {
  const std::pair<long long, const char*> cases[] = {
      {-3, "0:00"}, {0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

}  // namespace
}  // namespace mg::ctl
