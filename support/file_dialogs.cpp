#include "support/file_dialogs.h"

#include "shell/app_context.h"

namespace mg {

FileDialogSettings g_fileDialogSettings;

namespace {

FileDialogResult Show(AppContext& ctx, FileDialogs::Kind kind, Form* owner, bool centre) {
  FileDialogs* dialogs = RequireService(ctx.fileDialogs, "fileDialogs");
  if (dialogs == nullptr) return FileDialogResult{};
  FileDialogSettings settings = g_fileDialogSettings;
  if (kind == FileDialogs::Kind::Save) settings.file.clear();
  FileDialogResult r = dialogs->Show(kind, settings, owner, centre);
  if (r.cancelled || r.file.empty()) return FileDialogResult{};
  return r;
}

}  // namespace

FileDialogResult ShowOpenDialog(AppContext& ctx, Form* owner, bool centre) {
  return Show(ctx, FileDialogs::Kind::Open, owner, centre);
}

FileDialogResult ShowSaveDialog(AppContext& ctx, Form* owner, bool centre) {
  return Show(ctx, FileDialogs::Kind::Save, owner, centre);
}

}  // namespace mg
