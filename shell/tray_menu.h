#pragma once
// The tray icon's menu at work: Configuration, Import, Export, Security and
// Exit, each behind the tray access check except Security, which has its
// own password handling.
//
//   entry          after CheckSecureInput passes
//   Configuration  the main window shown (reloaded when visible) through
//                  ctx.hooks.refreshMainForm
//   Import         ReadConfigurationFromFile
//   Export         WriteConfigurationToFile
//   Exit           ExitApplication
//   Security       OpenSecurityConfiguration (no access check)
//
// A refused check leaves the action undone without a further message.
//
// Threading: UI thread only.

namespace mg {

struct AppContext;
struct SecurityWindows;

// Installs the menu's click handlers on ctx.trayWindow, hands the menu to
// ctx.tray and routes the icon's mouse actions to the tray window. windows
// must live as long as the tray window.
void AttachTrayMenu(AppContext& ctx, SecurityWindows& windows);

}  // namespace mg
