#pragma once
// How a firmware upgrade's progress reads on the command line.
//
// On a terminal (Style::Bar) one line is redrawn in place with a carriage
// return:
//
//   firmware [##########..........]  50.0 %  24 blocks/s  0:42 left
//
// Anything else (a pipe, a file, the journal) gets whole log lines, one at
// each tenth of the way (10 %, 20 % ... 100 %): a log of eleven lines says
// as much as one of a hundred, and journald keeps it readable.
//
// The rate is the average since the first report, in transfer blocks per
// second; the time left is what the remaining blocks take at that rate.
//
// Threading: UI thread only.

#include <cstdint>
#include <ostream>
#include <string>

namespace mg::ctl {

class UpgradeProgress {
 public:
  enum class Style { Bar, Lines };

  // `columns`: the terminal's width (the bar line stays one column short of
  // it, so that the terminal never wraps it).
  UpgradeProgress(std::ostream& out, Style style, int columns);

  // `value` of `max` done at `nowMs` (the bar's own numbers: the window's
  // progress bar runs from 0 to the last block). The first report starts
  // the clock. The bar is redrawn at most every kRedrawMs, and always for
  // the last value; lines come at each tenth crossed.
  void Show(int value, int max, std::int64_t nowMs);

  // Ends an open bar line with a newline, so that what comes next starts on
  // a line of its own. Does nothing when no bar line is open.
  void EndLine();
  bool LineOpen() const { return lineOpen_; }

  // The text of the bar line for these numbers (no carriage return, not
  // padded); exposed for tests.
  std::string BarText(int value, int max, std::int64_t nowMs) const;

  static constexpr int kRedrawMs = 100;

 private:
  std::string RateAndTimeLeft(int value, int max, std::int64_t nowMs) const;

  std::ostream& out_;
  Style style_;
  int columns_;
  bool started_ = false;
  int firstValue_ = 0;
  std::int64_t firstMs_ = 0;
  std::int64_t lastDrawMs_ = 0;
  std::size_t lastLength_ = 0;  // of the bar line drawn last
  bool lineOpen_ = false;
  int lastTenth_ = 0;  // lines: the last tenth reported
};

}  // namespace mg::ctl
