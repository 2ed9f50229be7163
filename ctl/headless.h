#pragma once
// The services of a process without a display: message boxes become text
// on standard error, the tray does nothing (or logs its tooltip), file
// dialogs refuse.
//
// Threading: UI thread only.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/tray.h"

namespace mg::ctl {

// One log line: "mainsguardctl: <level>: <text>", the text on one line
// (CR and LF become "; ") so that journald keeps one event per line.
void LogLine(std::ostream& out, const std::string& level, const std::string& text);

// Message boxes on standard error. A box with a choice is a question:
// with `yes` it is answered affirmatively (Yes, OK, Retry), otherwise it is
// answered with the choice that changes nothing (No, Cancel, Abort) and
// Unanswered() becomes true: the command must then fail, since nobody was
// there to decide.
class HeadlessDialogs : public Dialogs {
 public:
  HeadlessDialogs(std::ostream& err, bool yes) : err_(err), yes_(yes) {}
  int MessageBox(std::string_view text, std::string_view caption, int flags) override;

  // While held, boxes with only OK are kept instead of shown (questions are
  // answered as ever). Release shows what was kept, except the text
  // `drop` (one line), which the command reports in its own words.
  void Hold() { holding_ = true; }
  void Release(const std::string& drop);

  bool Unanswered() const { return !unanswered_.empty(); }
  const std::vector<std::string>& UnansweredQuestions() const { return unanswered_; }
  // Boxes shown with the error icon (failures the logic reported).
  int Errors() const { return errors_; }
  // Every text shown, in order (for the verbs' own reports and tests).
  const std::vector<std::string>& Shown() const { return shown_; }

 private:
  std::ostream& err_;
  bool yes_;
  bool holding_ = false;
  std::vector<std::pair<std::string, std::string>> held_;  // level, line
  std::vector<std::string> unanswered_;
  std::vector<std::string> shown_;
  int errors_ = 0;
};

// No notification area: the icon is "added" and nothing is shown. With a
// log, each new tooltip becomes an info line (what a tray user would see).
class HeadlessTray : public Tray {
 public:
  explicit HeadlessTray(std::ostream* log = nullptr) : log_(log) {}
  bool IsAvailable() override { return false; }
  bool Add(int icon, std::string_view tip) override { return Modify(icon, tip); }
  bool Modify(int icon, std::string_view tip) override;
  bool Remove() override { return true; }
  void SetMenu(const std::vector<MenuItem*>&) override {}  // no menu without a tray

 private:
  std::ostream* log_;
  std::string lastTip_;
};

// Nobody can choose a file here: every dialog is cancelled. Files come
// from the command line instead.
class RefusingFileDialogs : public FileDialogs {
 public:
  // A file named on the command line answers the next dialog instead.
  FileDialogResult Show(Kind, const FileDialogSettings&, Form*, bool) override {
    std::string chosen;
    chosen.swap(answer);
    return ChosenFile(chosen);
  }
  std::string answer;
};

}  // namespace mg::ctl
