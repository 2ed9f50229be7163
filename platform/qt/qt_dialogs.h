#pragma once
// Message boxes on screen (QMessageBox), or on standard output when there
// is no display to show them on.

#include <cstdio>
#include <string>

#include "platform/dialogs.h"

namespace mg {

// "\r\n" and a lone "\r" become "\n": the program composes its messages
// with carriage returns as line breaks.
std::string CrToLineBreaks(std::string_view text);

class QtDialogs : public Dialogs {
 public:
  // out: where a box goes when there is no usable display (standard output
  // by default; tests pass a temporary file).
  explicit QtDialogs(std::FILE* out = stdout) : out_(out) {}

  // Modal box with the buttons and icon of flags (kMb* values) and caption
  // as window title; returns the kId* of the button pressed (closing the
  // box counts as its escape button, or the default one when it has none).
  // Without a QApplication, or on the offscreen/minimal platform, the text
  // is written to the output stream and the default button is returned.
  int MessageBox(std::string_view text, std::string_view caption, int flags) override;

  // true when boxes can be shown on a screen.
  static bool DisplayUsable();

 private:
  std::FILE* out_;
};

}  // namespace mg
