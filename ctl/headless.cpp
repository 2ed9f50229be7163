/*
 * Turns message boxes and tray tooltips into single log lines and answers each box at once,
 * without waiting. MessageBox flattens and records the text, then goes by the button bits: a plain
 * OK box is logged, or held until Release, while a question is logged straight away and answered
 * according to yes_. What gets printed goes through LogLine.
 */
#include "ctl/headless.h"

#include "ctl/ctl_texts.h"

namespace mg::ctl {

namespace {

std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF and CR CR count as one break.
      while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
      // Breaks at either end add nothing: CR LF, A, CR LF, CR LF, B, CR LF becomes "A; B".
      if (!line.empty() && i + 1 < text.size()) line += "; ";
    } else {
      line += c;
    }
  }
  return line;
}

const char* LevelOf(int flags) {
  switch (flags & 0xF0) {
    case kMbIconError: return "error";
    case kMbIconExclamation: return "warning";
    case kMbIconQuestion: return "question";
    default: return "info";
  }
}

}  // namespace

void LogLine(std::ostream& out, const std::string& level, const std::string& text) {
  out << "mainsguardctl: " << level << ": " << OneLine(text) << "\n";
  out.flush();
}

int HeadlessDialogs::MessageBox(std::string_view text, std::string_view, int flags) {
  const std::string line = OneLine(text);
  // Recorded before the hold check, so a box that Release later drops still stands in shown_ and
  // counts in errors_.
  shown_.push_back(line);
  if ((flags & 0xF0) == kMbIconError) ++errors_;
  const int buttons = flags & 0xF;
  if (buttons == kMbOk) {
    if (holding_) {
      held_.emplace_back(LevelOf(flags), line);
      return kIdOk;
    }
    LogLine(err_, LevelOf(flags), line);
    return kIdOk;
  }
  // A question.
  if (yes_) {
    LogLine(err_, "question", line + " " + Tr(kTxtQuestionYes));
    switch (buttons) {
      case kMbYesNo:
      case kMbYesNoCancel: return kIdYes;
      case kMbRetryCancel:
      case kMbAbortRetryIgnore: return kIdRetry;
      default: return kIdOk;
    }
  }
  unanswered_.push_back(line);
  LogLine(err_, "question", line + " " + Tr(kTxtQuestionNotAnswered));
  switch (buttons) {
    case kMbYesNo: return kIdNo;
    case kMbAbortRetryIgnore: return kIdAbort;
    default: return kIdCancel;
  }
}

void HeadlessDialogs::Release(const std::string& drop) {
  holding_ = false;
  // Held lines are already flattened, so a drop text with line breaks would otherwise never match.
  const std::string dropped = OneLine(drop);
  for (const auto& [level, line] : held_) {
    if (drop.empty() || line != dropped) LogLine(err_, level, line);
  }
  held_.clear();
}

bool HeadlessTray::Modify(int, std::string_view tip) {
  // An empty first tooltip is not logged, since lastTip_ starts empty.
  if (log_ != nullptr && tip != lastTip_) {
    lastTip_ = std::string(tip);
    LogLine(*log_, "info", "state: " + lastTip_);
  }
  return true;
}

}  // namespace mg::ctl
