#pragma once
// Dialogs for tests: records every message box and answers from a script.
// With an empty script a box is answered with its default button (the first
// button of its set, as pressing Enter would).

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace mg {

class FakeDialogs : public Dialogs {
 public:
  struct Box {
    std::string text;
    std::string caption;
    int flags = 0;
    int answer = 0;
  };

  int MessageBox(std::string_view text, std::string_view caption, int flags) override;

  // Test controls.
  std::deque<int> answers;  // next answers, front first (kIdYes, kIdNo, ...)
  std::vector<Box> boxes;   // every box shown, in order
  // Runs inside MessageBox before it answers (a box is modal: events may
  // happen while it is open). May be empty.
  std::function<void(const Box&)> onShow;

  const Box& Last() const { return boxes.back(); }
};

}  // namespace mg
