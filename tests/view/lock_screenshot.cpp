/*
 * Saves pictures of the lock's windows and of the tray menu. Both functions get their directory
 * from Dir and return an empty result without it.
 */
#include "lock_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>

#include "shell/security_windows.h"

namespace mg {

namespace {
// An empty string means the directory could not be made.
QString Dir() {
  const QString dir = QStringLiteral(MG_BINARY_DIR "/screenshots");
  return QDir().mkpath(dir) ? dir : QString();
}
}  // namespace

QStringList SaveLockWindowScreens(SecurityWindows& windows,
                                  const std::vector<std::unique_ptr<QWidget>>& views,
                                  const QString& tag) {
  QStringList written;
  const QString dir = Dir();
  if (dir.isEmpty()) return written;
  LockWindow* forms[] = {&windows.enterPassword, &windows.passDefine, &windows.securityConfig};
  // Views and forms are paired by position; the second bound keeps i inside the three forms when
  // more views are passed.
  for (std::size_t i = 0; i < views.size() && i < 3; ++i) {
    forms[i]->Show();
    QApplication::processEvents();
    const QString file =
        QStringLiteral("%1/lock_%2_%3.png").arg(dir, QString::fromStdString(forms[i]->Name()), tag);
    if (views[i]->grab().save(file)) written << file;
  }
  return written;
}

QString SaveTrayMenuScreen(QMenu* menu, const QString& tag) {
  const QString dir = Dir();
  if (dir.isEmpty() || menu == nullptr) return {};
  // Unlike exec, popup returns at once, so the menu can be grabbed while open.
  menu->popup(QPoint(0, 0));
  QApplication::processEvents();
  const QString file = QStringLiteral("%1/tray_menu_%2.png").arg(dir, tag);
  const bool saved = menu->grab().save(file);
  menu->hide();
  return saved ? file : QString();
}

}  // namespace mg
