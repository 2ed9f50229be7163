/*
 * Settles which settings and tabs the user may touch, then on the window's first activation uses
 * that edit permission to choose between connecting again and merely reading the UPS.
 */
#include "shell/main_window_activate.h"

#include "configuration/read_configuration.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"

namespace mg {

namespace {
constexpr int kTabUpsSettings = 1;
constexpr int kTabService = 4;
}  // namespace

void CheckSSTABVisibleProperty(AppContext& ctx) {
  if (ctx.main == nullptr) return;
  frmMain& w = *ctx.main;
  if (ctx.link.bootMode) {
    w.SSTab1.SetTabVisible(kTabUpsSettings, false);
    w.SSTab1.SetTabVisible(kTabService, false);
    return;
  }
  const bool editable = ctx.settings.MonitorSettings.UPSinstall != 1;
  w.mEditable = editable;
  w.EnableUpsSettingControls(editable);
  w.EnableFirmwareControls(editable);
  w.cmdDefaultValues.SetEnabled(editable);
  w.lblSettingsLocked.SetVisible(!editable);
  w.lblFirmwareLocked.SetVisible(!editable);
  const bool serviceWasRunning = CallHook(ctx.hooks.serviceWasRunning, "serviceWasRunning");
  w.SSTab1.SetTabVisible(kTabService, !serviceWasRunning);
}

void Form_Activate(AppContext& ctx) {
  if (ctx.main == nullptr || ctx.shell.mainActivated) return;
  // Set before the work below, so an activation that arrives while a connection message is open
  // returns at once; the close sequence clears it again.
  ctx.shell.mainActivated = true;
  // Runs first because it sets mEditable, which picks the branch below.
  CheckSSTABVisibleProperty(ctx);
  if (ctx.main->mEditable) {
    if (ConnectUps(ctx, true)) ReadUpsConfiguration(ctx, false);
  } else if (ctx.settings.upsMonitoring) {
    ReadUpsConfiguration(ctx, false);
  }
}

}  // namespace mg
