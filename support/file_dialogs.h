#pragma once
// The file dialog module: one settings record that a caller fills before
// each call, the open and save dialogs shown over a window of the program,
// and the choice split into directory and name with a cancelled flag.
//
//   outcome              result
//   a file chosen        count 1, file = bare name, path = directory + '/',
//                        cancelled false
//   cancel, or the       count 0, file and path empty, cancelled true; the
//   dialog failed        caller leaves its target unchanged and shows nothing
//
// The save dialog never shows a preset name (the record's file is ignored).
//
// Where a dialog starts: the record's initialDirectory when the caller set
// one; else the folder of the last choice made in any of the program's file
// dialogs (the store value kLastFolderValue under the configuration key,
// written after each choice), while it still exists; else the user's home
// folder. The program's own data folder is never a start: nobody may write
// there once the program is installed.
//
// The dialog's own labels and buttons follow the language in use: the
// record's `language` is set from language string kTextDialogLanguage.
//
// Threading: UI thread only.

#include <string_view>

#include "platform/file_dialogs.h"

namespace mg {

struct AppContext;
class Form;

// The record the callers fill; it keeps its values between calls, so each
// caller sets every field it relies on.
extern FileDialogSettings g_fileDialogSettings;

inline constexpr std::string_view kLastFolderValue = "FileDialogFolder";

FileDialogResult ShowOpenDialog(AppContext& ctx, Form* owner, bool centre);
FileDialogResult ShowSaveDialog(AppContext& ctx, Form* owner, bool centre);

}  // namespace mg
