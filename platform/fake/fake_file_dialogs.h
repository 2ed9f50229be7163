#pragma once
// File dialogs for tests: record every call and answer from a script. An
// empty script answers "cancelled".

#include <deque>
#include <string>
#include <vector>

#include "platform/file_dialogs.h"

namespace mg {

class FakeFileDialogs : public FileDialogs {
 public:
  struct Call {
    Kind kind;
    FileDialogSettings settings;
    Form* owner;
    bool centre;
  };

  FileDialogResult Show(Kind kind, const FileDialogSettings& settings, Form* owner,
                        bool centre) override {
    calls.push_back(Call{kind, settings, owner, centre});
    if (answers.empty()) return FileDialogResult{};
    std::string next = answers.front();
    answers.pop_front();
    return ChosenFile(next);  // "" answers as a cancel
  }

  std::deque<std::string> answers;  // full paths chosen, front first; "" = cancel
  std::vector<Call> calls;
};

}  // namespace mg
