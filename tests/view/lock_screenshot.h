#pragma once
// Renders the three windows of the tray lock and the tray menu into the
// build tree (<build>/screenshots/lock_<window>_<tag>.png and
// tray_menu_<tag>.png) for people to look at.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace mg {

struct SecurityWindows;

// Shows each window (its load translates it), saves its picture and leaves
// it shown; views as made by CreateSecurityViews, in the same order.
QStringList SaveLockWindowScreens(SecurityWindows& windows,
                                  const std::vector<std::unique_ptr<QWidget>>& views,
                                  const QString& tag);

// Opens the menu offscreen, saves its picture and closes it.
QString SaveTrayMenuScreen(QMenu* menu, const QString& tag);

}  // namespace mg
