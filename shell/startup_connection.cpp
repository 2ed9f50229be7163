/*
 * Makes the first connection to the UPS, choosing what follows from whether the monitoring service
 * was running and whether the link is in boot mode.
 */
#include "shell/startup_connection.h"

#include "platform/serial.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/tray_window.h"

namespace mg {

namespace {

constexpr int kTipMonitoring = 1402;
constexpr int kTipBootLoader = 1403;

bool ServiceWasRunning(AppContext& ctx) {
  return CallHook(ctx.hooks.serviceWasRunning, "serviceWasRunning");
}

}  // namespace

void ConnectAtStartup(AppContext& ctx) {
  const bool serviceRunning = ServiceWasRunning(ctx);
  if (!serviceRunning && !ctx.link.bootMode) {
    // The UPS reads a raised DTR as a request of its own; the program never
    // raises it.
    if (ctx.serial) ctx.serial->SetDtr(false);
    // ConnectUps stands first in the condition, so the connection is tried even with monitoring
    // off or no tray window.
    if (ConnectUps(ctx, false) && ctx.settings.upsMonitoring && ctx.trayWindow) {
      ctx.trayWindow->UpdateTrayIcon(3, kTipMonitoring);
    }
    // Both line checks run even when the connection failed.
    CallHook(ctx.hooks.checkPowerFailLine, "checkPowerFailLine");
    CallHook(ctx.hooks.checkCriticalAlarmLine, "checkCriticalAlarmLine");
  } else if (serviceRunning && !ctx.link.bootMode) {
    if (ConnectUps(ctx, false) && ctx.main) ctx.main->SetVisible(true);
  }
  // Tested again after the branches, so a bootMode set during them also shows here.
  if (ctx.link.bootMode && ctx.trayWindow) ctx.trayWindow->UpdateTrayIcon(4, kTipBootLoader);
}

}  // namespace mg
