#include "shell/main_window_rules.h"

#include <memory>
#include <string>

#include "firmware/firmware_image.h"
#include "platform/serial.h"
#include "platform/system.h"
#include "protocol/connection.h"
#include "protocol/link_state.h"
#include "settings/stored_settings.h"
#include "shell/app_context.h"
#include "shell/file_dialogs.h"
#include "shell/frm_main.h"
#include "shell/input_rules.h"
#include "shell/startup.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg {

namespace {

// The program browse dialog. Programs here mostly have no extension, so
// the first filter shows every file; the classic program and script
// patterns follow as the second choice.
std::string ProgramFilter(const TextState& texts) {
  return LanguageString(texts, kTextAllFiles) + " (*)" + std::string("\0*\0", 3) +
         std::string("(*.bat;*.exe;*.com;*.cmd)\0*.bat;*.exe;*.com;*.cmd\0", 50);
}

// Service hand-over mode that gives a stopped service its port back.
constexpr int kHandOverRestart = 1;

}  // namespace

void RemoveCloseMenuItems(AppContext& ctx, Form& form) {
  if (GetWindowsVersion(ctx) == 1) return;
  form.SetCloseCommand(false);
}

void Form_LoadFirstSteps(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return;
  w->mStyle.SetClient(w);
  ctx.texts.language.emplace(ctx.texts.source);
  RemoveCloseMenuItems(ctx, *w);
}

void Form_Unload(AppContext& ctx) {
  if (ctx.main) ctx.main->mStyle.SetClient(nullptr);
  ctx.texts.language.reset();
  if (ctx.serial && ctx.serial->IsOpen()) ctx.serial->Close();
}

void UnloadMainWindow(AppContext& ctx) {
  if (ctx.main == nullptr) return;
  (void)ctx.main->QueryUnload(kUnloadFormCode);
  Form_Unload(ctx);
}

void cmdSearchProgramm_Click(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return;
  FileDialogSettings settings;  // no start folder: the folder last used, else home
  settings.filter = ProgramFilter(ctx.texts);
  settings.flags = kOfnOpenFlags;
  settings.title = LanguageString(ctx.texts, kTextProgramDialogTitle);
  const FileDialogResult r = ProgramFileDialogs(ctx).Show(FileDialogs::Kind::Open, settings, w, true);
  if (r.cancelled) return;
  const std::string chosen = r.path + r.file;
  if (!chosen.empty()) w->txtExecuteProgramm.SetText(chosen);
}

void AttachMainWindowRules(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return;
  AttachInputRules(ctx);
  w->cmdDefaultValues.OnClick = [w] { SetDefaultValues(w->storedSettingControls); };
  w->cmdSearchProgramm.OnClick = [&ctx] { cmdSearchProgramm_Click(ctx); };
  // The firmware tab's browse button: its handler lives with the firmware,
  // the program's file dialogs it needs live here.
  w->cmdOpenBinFile.OnClick = [&ctx, w] {
    ProgramFileDialogs files(ctx);
    cmdOpenBinFile_Click(*w, w, files);
  };

  w->OnQueryUnload = [&ctx, w](int& cancel, int unloadMode) {
    w->Form_QueryUnload(cancel, unloadMode);
    // A refused close must not look like a window that ignores the user.
    // The note promises monitoring in the background only where it holds:
    // tray monitoring is on and OK or Cancel put the window away instead of
    // ending the program (they end it when the service was running).
    if (cancel != 0 && unloadMode == kUnloadFormControlMenu) {
      const bool carriesOn =
          ctx.settings.upsMonitoring && !CallHook(ctx.hooks.serviceWasRunning, "serviceWasRunning");
      w->stbStatusBar.SetPanelText(
          kPanelStatusText,
          LanguageString(ctx.texts, carriesOn ? kTextCloseWithOkOrCancel : kTextCloseWithOkOrCancelOnly));
    }
  };
  w->CloseSequence = [&ctx] {
    ctx.shell.mainActivated = false;
    // A running firmware upgrade keeps the port: it sends the UPS its
    // restart command after the current block and closes the port itself.
    if (!ctx.link.upgradeInProgress) DisconnectUps(ctx);
    CallHook(ctx.hooks.serviceHandover, "serviceHandover", kHandOverRestart);
  };
}

}  // namespace mg
