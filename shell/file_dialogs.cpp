/*
 * Wraps the platform's dialogs held in ctx.fileDialogs: Show fills in a start folder and the
 * language on the way in and, after a real choice, stores the chosen folder on the way out.
 * StartFolder reads that stored value for the next dialog, so both helpers must use the same key
 * and value name.
 */
#include "shell/file_dialogs.h"

#include <string>

#include "platform/registry.h"
#include "platform/system.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg {

namespace {

std::string WithSlash(std::string dir) {
  // Empty stays empty, since a lone "/" would name the root folder; "/a" becomes "/a/" and "/a/"
  // is left alone.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The folder last chosen in, while it exists; else the home folder; else
// empty (the dialog's own choice).
std::string StartFolder(AppContext& ctx) {
  if (ctx.system == nullptr) return {};
  if (ctx.registry != nullptr) {
    const std::string last = ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, kLastFolderValue);
    // A relative path or a folder that has since gone falls through to the home folder.
    if (last != kNotFound && !last.empty() && last.front() == '/' && ctx.system->DirectoryExists(last)) {
      return WithSlash(last);
    }
  }
  return WithSlash(ctx.system->HomeDirectory());
}

// Kept for the next dialog; a store that refuses it costs only that.
void RememberFolder(AppContext& ctx, const std::string& folder) {
  if (ctx.registry == nullptr || folder.empty()) return;
  // An unchanged folder causes no write.
  if (ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, kLastFolderValue) == folder) return;
  SaveRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, kLastFolderValue, kRegSz,
                    StoreValue{folder});
}

}  // namespace

FileDialogResult ProgramFileDialogs::Show(Kind kind, const FileDialogSettings& callerSettings,
                                          Form* owner, bool centre) {
  FileDialogs* dialogs = RequireService(ctx_.fileDialogs, "fileDialogs");
  if (dialogs == nullptr) return FileDialogResult{};
  // A copy, so the changes below do not reach the caller's settings.
  FileDialogSettings settings = callerSettings;
  if (kind == Kind::Save) settings.file.clear();
  if (settings.initialDirectory.empty()) settings.initialDirectory = StartFolder(ctx_);
  settings.language = LanguageString(ctx_.texts, kTextDialogLanguage);
  FileDialogResult r = dialogs->Show(kind, settings, owner, centre);
  // Returning here leaves the previously stored folder in place.
  if (r.cancelled || r.file.empty()) return FileDialogResult{};
  RememberFolder(ctx_, r.path);
  return r;
}

}  // namespace mg
