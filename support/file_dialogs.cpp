/*
 * Shows an open or save dialog and carries the chosen folder over to the next one. Both public
 * functions end in Show, which works on a copy of the shared settings record, fills in the start
 * folder and the language, and remembers the folder after a choice. Without a dialog service, or
 * after a cancel, the caller gets a default-constructed result.
 */
#include "support/file_dialogs.h"

#include <string>

#include "platform/registry.h"
#include "platform/system.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg {

FileDialogSettings g_fileDialogSettings;

namespace {

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The folder last chosen in, while it exists; else the home folder; else
// empty (the dialog's own choice).
std::string StartFolder(AppContext& ctx) {
  if (ctx.system == nullptr) return {};
  if (ctx.registry != nullptr) {
    const std::string last = ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, g_registryKey, kLastFolderValue);
    // The stored text may be missing, relative or name a folder deleted since; each of these falls
    // back to the home folder.
    if (last != kNotFound && !last.empty() && last.front() == '/' && ctx.system->DirectoryExists(last)) {
      return WithSlash(last);
    }
  }
  return WithSlash(ctx.system->HomeDirectory());
}

// Kept for the next dialog; a store that refuses it costs only that.
void RememberFolder(AppContext& ctx, const std::string& folder) {
  if (ctx.registry == nullptr || folder.empty()) return;
  if (ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, g_registryKey, kLastFolderValue) == folder) return;
  SaveRegistryValue(*ctx.registry, kHkeyLocalMachine, g_registryKey, kLastFolderValue, kRegSz,
                    StoreValue{folder});
}

FileDialogResult Show(AppContext& ctx, FileDialogs::Kind kind, Form* owner, bool centre) {
  FileDialogs* dialogs = RequireService(ctx.fileDialogs, "fileDialogs");
  if (dialogs == nullptr) return FileDialogResult{};
  // A copy, so the start folder filled in below does not stay in the shared record, where the next
  // call would take it for the caller's own choice and skip the remembered folder.
  FileDialogSettings settings = g_fileDialogSettings;
  if (kind == FileDialogs::Kind::Save) settings.file.clear();
  if (settings.initialDirectory.empty()) settings.initialDirectory = StartFolder(ctx);
  settings.language = LanguageString(kTextDialogLanguage);
  FileDialogResult r = dialogs->Show(kind, settings, owner, centre);
  // Returning here leaves the remembered folder as it was.
  if (r.cancelled || r.file.empty()) return FileDialogResult{};
  RememberFolder(ctx, r.path);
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
