/*
 * Each click handler is wrapped so that it holds one shared flag on the tray window while its
 * action runs. The handlers are installed before the tray host is looked up, so the entries work
 * through Click even when there is no host and the function returns early.
 */
#include "shell/tray_menu.h"

#include <functional>

#include "platform/tray.h"
#include "settings/config_file.h"
#include "shell/app_context.h"
#include "shell/file_dialogs.h"
#include "shell/security_windows.h"
#include "shell/startup.h"
#include "shell/tray_window.h"

namespace mg {

void AttachTrayMenu(AppContext& ctx, SecurityWindows& windows) {
  frmDummyTrayIcon* trayWindow = RequireService(ctx.trayWindow, "trayWindow");
  if (trayWindow == nullptr) return;
  AppContext* c = &ctx;
  SecurityWindows* w = &windows;
  // One menu action at a time: the dialogs of an action let events run,
  // and a second action (Exit during an import) must not start inside it.
  auto once = [trayWindow](std::function<void()> action) {
    return [trayWindow, action] {
      // A click that arrives during another action is dropped, not queued for later.
      if (trayWindow->mActionRunning) return;
      trayWindow->mActionRunning = true;
      action();
      trayWindow->mActionRunning = false;
    };
  };
  trayWindow->mnuConfiguration.OnClick = once([c, w] {
    if (CheckSecureInput(*c, *w)) CallHook(c->hooks.refreshMainForm, "refreshMainForm");
  });
  trayWindow->mnuImport.OnClick = once([c, w] {
    if (CheckSecureInput(*c, *w)) {
      // The dialogs object is built only after the check has passed and is gone when the action
      // ends.
      ProgramFileDialogs files(*c);
      ReadConfigurationFromFile(*c, files);
    }
  });
  trayWindow->mnuExport.OnClick = once([c, w] {
    if (CheckSecureInput(*c, *w)) {
      ProgramFileDialogs files(*c);
      WriteConfigurationToFile(*c, files);
    }
  });
  trayWindow->mnuSecConfig.OnClick = once([c, w] { OpenSecurityConfiguration(*c, *w); });
  trayWindow->mnuExit.OnClick = once([c, w] {
    if (CheckSecureInput(*c, *w)) ExitApplication(*c);
  });

  Tray* tray = RequireService(ctx.tray, "tray");
  if (tray == nullptr) return;
  tray->SetMenu(trayWindow->MenuItems());
  // Mouse actions do not pass through OnMenuOpening, so Form_MouseMove tests MenuMayOpen itself.
  tray->OnMouse = [trayWindow](int action) { trayWindow->Form_MouseMove(action); };
  tray->OnMenuOpening = [trayWindow] { return trayWindow->MenuMayOpen(); };
}

}  // namespace mg
