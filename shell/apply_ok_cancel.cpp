/*
 * Three click handlers share two steps: ApplySettings takes the controls' values through copy,
 * check, save and apply, and PutWindowAway then hides the window or ends the program. Apply runs
 * the first step alone, OK adds the second only when the first reported ok, and Cancel reloads the
 * controls in place of the first. AttachApplyOkCancel must run once ctx.main is set, or no button
 * gets a handler.
 */
#include "shell/apply_ok_cancel.h"

#include <iostream>

#include "configuration/write_configuration.h"
#include "platform/dialogs.h"
#include "shell/startup_connection.h"
#include "settings/registry_settings.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/main_window_activate.h"
#include "shell/startup.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg {

namespace {

bool ServiceWasRunning(AppContext& ctx) {
  return CallHook(ctx.hooks.serviceWasRunning, "serviceWasRunning");
}

// OK and Cancel: end the program for the service, else back to the tray.
void PutWindowAway(AppContext& ctx) {
  if (ServiceWasRunning(ctx)) {
    ExitApplication(ctx);
  } else {
    deInitializeActions(ctx);
  }
}

}  // namespace

void ApplySettings(AppContext& ctx, bool& ok) {
  // False until the last step, so an early return tells cmdOK_Click to leave the window open.
  ok = false;
  CopySettingsFromControls(ctx);
  if (!CallHook(ctx.hooks.checkInputValid, "checkInputValid")) return;

  const SaveOutcome saved = SaveRegistrySettings(ctx);
  if (!saved.stored && ctx.dialogs) {
    // The store refused the save as a whole (nothing was half-written).
    // Going on would apply settings that the next start does not know.
    ctx.dialogs->MessageBox(LanguageString(ctx.texts, kTextSettingsNotStored), kAppTitle, kMbOk | kMbIconError);
    return;
  }
  // A failed autostart entry is only logged: the remaining steps still run and ok still becomes
  // true.
  if (!saved.autostartError.empty()) {
    std::cerr << "mainsguard: desktop start entry not updated: " << saved.autostartError << "\n";
  }
  RecordHistory(ctx, "settings-applied", {});
  CheckSSTABVisibleProperty(ctx);
  ApplyConfigurationToUps(ctx);
  ConnectAtStartup(ctx);
  ok = true;
}

void deInitializeActions(AppContext& ctx) {
  if (!ctx.main) return;
  ctx.main->timShowLedStatus.SetTimerEnabled(false);
  ctx.main->SetVisible(false);
}

void cmdApply_Click(AppContext& ctx) {
  bool ok = false;
  ApplySettings(ctx, ok);
}

void cmdOK_Click(AppContext& ctx) {
  bool ok = false;
  ApplySettings(ctx, ok);
  if (ok) PutWindowAway(ctx);
}

void cmdCancel_Click(AppContext& ctx) {
  // A hidden window keeps its controls, so without this the abandoned edits would show again when
  // it reopens.
  RestoreControlsFromSettings(ctx);
  PutWindowAway(ctx);
}

void AttachApplyOkCancel(AppContext& ctx) {
  if (!ctx.main) return;
  // The handlers hold ctx by reference, so it must outlive every click.
  ctx.main->cmdApply.OnClick = [&ctx] { cmdApply_Click(ctx); };
  ctx.main->cmdOK.OnClick = [&ctx] { cmdOK_Click(ctx); };
  ctx.main->cmdCancel.OnClick = [&ctx] { cmdCancel_Click(ctx); };
}

}  // namespace mg
