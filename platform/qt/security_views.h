#pragma once
// The three windows of the tray lock on screen: small top-most dialogs
// bound to their models (shell/security_windows.h). Each follows its
// model's caption, visibility and enabled state and reports activation;
// the close button acts as Cancel. The security window's two menus
// (password, language) are a menu bar built from its menu items.
//
// Lifetime: the models must outlive the views.

#include <QWidget>
#include <memory>
#include <vector>

namespace mg {

struct SecurityWindows;
class ViewBinder;

// One view per window: enter password, define password, security options.
std::vector<std::unique_ptr<QWidget>> CreateSecurityViews(SecurityWindows& windows);

// The binder of such a view (nullptr for any other widget).
ViewBinder* SecurityViewBinder(QWidget* view);

}  // namespace mg
