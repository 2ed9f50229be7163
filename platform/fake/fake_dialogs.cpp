/*
 * Plays a modal box synchronously: hook first, then scripted or default answer, then the record.
 */
#include "platform/fake/fake_dialogs.h"

namespace mg {

int FakeDialogs::MessageBox(std::string_view text, std::string_view caption, int flags) {
  Box box{std::string(text), std::string(caption), flags, 0};
  // The hook may still queue this box's answer.
  if (onShow) onShow(box);
  if (!answers.empty()) {
    box.answer = answers.front();
    answers.pop_front();
  } else {
    box.answer = DefaultButton(flags);
  }
  boxes.push_back(box);
  return box.answer;
}

}  // namespace mg
