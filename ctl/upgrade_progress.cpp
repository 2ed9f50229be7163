/*
 * Turns progress reports into either one terminal line redrawn in place or a log line for each new
 * tenth reached. Show sets the starting point on its first call, and both the rate and the time
 * left are measured from there. It also remembers what was last drawn, which limits redraws and
 * lets EndLine close a line that is still open.
 */
#include "ctl/upgrade_progress.h"

#include <algorithm>
#include <cstdio>

#include "ctl/headless.h"
#include "firmware/upgrade_protocol.h"
#include "support/text_number.h"

namespace mg::ctl {

namespace {

constexpr int kMaxBarCells = 40;
constexpr int kMinBarCells = 10;
// The rate needs a little time behind it before it means anything.
constexpr std::int64_t kRateAfterMs = 1000;

}  // namespace

UpgradeProgress::UpgradeProgress(std::ostream& out, Style style, int columns)
    : out_(out), style_(style), columns_(columns) {}

std::string UpgradeProgress::RateAndTimeLeft(int value, int max, std::int64_t nowMs) const {
  const std::int64_t elapsed = nowMs - firstMs_;
  const int done = value - firstValue_;
  const char* gap = style_ == Style::Bar ? "  " : ", ";
  // The test for done also keeps the rate above zero, which the division below needs.
  if (!started_ || elapsed < kRateAfterMs || done <= 0) return std::string("-- blocks/s") + gap + "--:-- left";
  const double rate = done * 1000.0 / static_cast<double>(elapsed);
  char buf[32];
  std::snprintf(buf, sizeof buf, rate < 10 ? "%.1f blocks/s" : "%.0f blocks/s", rate);
  // With 240 blocks done in 10 s the rate is 24; 1008 blocks left then take 42 s. Adding 0.5
  // rounds to the nearest second.
  const auto left = static_cast<std::int64_t>((max - value) / rate + 0.5);
  return std::string(buf) + gap + DurationText(left) + " left";
}

std::string UpgradeProgress::BarText(int value, int max, std::int64_t nowMs) const {
  std::string percent = FormatPercent(value, max, ".");
  // Padding to five characters keeps the text behind the percentage from shifting between "5.0"
  // and "100.0".
  percent.insert(0, percent.size() < 5 ? 5 - percent.size() : 0, ' ');
  const std::string tail = "  " + percent + " %  " + RateAndTimeLeft(value, max, nowMs);
  const std::string head = "firmware [";
  // One column short of the width: a line that fills it makes some
  // terminals wrap, and the carriage return would then redraw the wrong line.
  const int room = columns_ - 1 - static_cast<int>(head.size() + 1 + tail.size());
  const int cells = std::clamp(room, kMinBarCells, kMaxBarCells);
  // Rounds down, so the bar is full only at max: 35 cells at half way show 17. The value must lie
  // within 0 and max, or one of the two lengths below would be negative.
  const int filled = max > 0 ? static_cast<int>(static_cast<long long>(cells) * value / max) : 0;
  return head + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(cells - filled), '.') + "]" + tail;
}

void UpgradeProgress::Show(int value, int max, std::int64_t nowMs) {
  if (!started_) {
    started_ = true;
    firstValue_ = value;
    firstMs_ = nowMs;
    // Set one interval back, so that the first report is drawn at once.
    lastDrawMs_ = nowMs - kRedrawMs;
  }
  const bool last = value >= max;
  if (style_ == Style::Lines) {
    const int tenth = max > 0 ? static_cast<int>(10LL * value / max) : 0;
    // Tenth 0 is not logged, and a jump from 10 % to 35 % logs 30 % alone.
    if (tenth <= lastTenth_) return;
    lastTenth_ = tenth;
    std::string line = "firmware upgrade " + std::to_string(tenth * 10) + " %";
    if (!last) line += " (" + RateAndTimeLeft(value, max, nowMs) + ")";
    LogLine(out_, "info", line);
    return;
  }
  if (!last && nowMs - lastDrawMs_ < kRedrawMs) return;
  lastDrawMs_ = nowMs;
  std::string text = BarText(value, max, nowMs);
  // Taken before the padding, so that the next call compares real text lengths.
  const std::size_t length = text.size();
  // A shorter line than the one before leaves no remains of it.
  if (lineOpen_ && length < lastLength_) text.append(lastLength_ - length, ' ');
  out_ << '\r' << text;
  out_.flush();
  lastLength_ = length;
  lineOpen_ = true;
}

void UpgradeProgress::EndLine() {
  if (!lineOpen_) return;
  // Cleared before the write, so that a call arriving through the stream finds no open line.
  lineOpen_ = false;
  out_ << '\n';
  out_.flush();
}

}  // namespace mg::ctl
