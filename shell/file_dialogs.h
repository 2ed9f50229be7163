#pragma once
// The program's file dialogs: the platform's open and save dialogs with
// the program's policy for where they start and what they show. Code below
// the shell asks for a file through the FileDialogs interface it is handed
// (settings/config_file.h, firmware/firmware_image.h); the shell hands it
// these, so every dialog of the program starts alike.
//
//   outcome              result
//   a file chosen        count 1, file = bare name, path = directory + '/',
//                        cancelled false
//   cancel, or the       count 0, file and path empty, cancelled true; the
//   dialog failed        caller leaves its target unchanged and shows nothing
//
// The save dialog never shows a preset name (the settings' file is ignored).
//
// Where a dialog starts: the settings' initialDirectory when the caller set
// one; else the folder of the last choice made in any of the program's file
// dialogs (the store value kLastFolderValue under the configuration key,
// written after each choice), while it still exists; else the user's home
// folder. The program's own data folder is never a start: nobody may write
// there once the program is installed.
//
// The dialog's own labels and buttons follow the language in use: the
// settings' `language` is set from language string kTextDialogLanguage.
//
// Threading: UI thread only.

#include <string_view>

#include "platform/file_dialogs.h"

namespace mg {

struct AppContext;

inline constexpr std::string_view kLastFolderValue = "FileDialogFolder";

// Shows ctx.fileDialogs with the policy above; holds nothing but ctx, so
// one may be made wherever a dialog is needed.
class ProgramFileDialogs final : public FileDialogs {
 public:
  explicit ProgramFileDialogs(AppContext& ctx) : ctx_(ctx) {}
  FileDialogResult Show(Kind kind, const FileDialogSettings& settings, Form* owner,
                        bool centre) override;

 private:
  AppContext& ctx_;
};

}  // namespace mg
