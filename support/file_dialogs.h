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
// Threading: UI thread only.

#include "platform/file_dialogs.h"

namespace mg {

struct AppContext;
class Form;

// The record the callers fill; it keeps its values between calls, so each
// caller sets every field it relies on.
extern FileDialogSettings g_fileDialogSettings;

FileDialogResult ShowOpenDialog(AppContext& ctx, Form* owner, bool centre);
FileDialogResult ShowSaveDialog(AppContext& ctx, Form* owner, bool centre);

}  // namespace mg
