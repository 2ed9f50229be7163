#pragma once
// The open and save dialogs over QFileDialog.

#include <functional>

#include "platform/file_dialogs.h"

class QWidget;

namespace mg {

class QtFileDialogs : public FileDialogs {
 public:
  // widgetOf gives the widget that shows a form (nullptr when none does).
  explicit QtFileDialogs(std::function<QWidget*(Form*)> widgetOf) : widgetOf_(std::move(widgetOf)) {}
  FileDialogResult Show(Kind kind, const FileDialogSettings& settings, Form* owner,
                        bool centre) override;

 private:
  std::function<QWidget*(Form*)> widgetOf_;
};

}  // namespace mg
