#include "platform/qt/qt_tray.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/controls.h"

namespace mg {

QIcon PlaceholderTrayPicture(int icon) {
  static const QColor kColours[] = {QColor(0x2e, 0x7d, 0x32), QColor(0x9e, 0x9e, 0x9e),
                                    QColor(0x15, 0x65, 0xc0), QColor(0xef, 0x6c, 0x00)};
  const int index = (icon >= 1 && icon <= 4) ? icon - 1 : 1;
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(kColours[index]);
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 28, 28);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(18);
  p.setFont(font);
  p.drawText(pixmap.rect(), Qt::AlignCenter, QString::number(index + 1));
  return QIcon(pixmap);
}

QtTray::QtTray(std::function<QIcon(int)> picture) : picture_(std::move(picture)) {
  if (!picture_) picture_ = PlaceholderTrayPicture;
}

QtTray::~QtTray() = default;

bool QtTray::IsAvailable() {
  // QSystemTrayIcon needs a GUI application; a console-only run has no tray.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTray::Apply(int icon, std::string_view tip) {
  icon_->setIcon(picture_(icon));
  icon_->setToolTip(QString::fromUtf8(tip.data(), static_cast<int>(tip.size())));
}

bool QtTray::Add(int icon, std::string_view tip) {
  if (!IsAvailable()) return false;
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              int action = 0;
              if (reason == QSystemTrayIcon::DoubleClick) action = kTrayLeftDoubleClick;
              if (reason == QSystemTrayIcon::Context) action = kTrayRightButtonUp;
              if (action != 0 && OnMouse) OnMouse(action);
            });
  }
  Apply(icon, tip);
  icon_->show();
  return true;
}

bool QtTray::Modify(int icon, std::string_view tip) {
  if (!icon_ || !icon_->isVisible()) return false;
  Apply(icon, tip);
  return true;
}

bool QtTray::Remove() {
  if (!icon_ || !icon_->isVisible()) return false;
  icon_->hide();
  return true;
}

void QtTray::PopupMenu(const std::vector<MenuItem*>& items) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QMenu menu;
  std::vector<std::pair<QAction*, MenuItem*>> actions;
  for (MenuItem* item : items) {
    if (!item->Visible()) continue;
    if (item->Caption() == "-") {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromStdString(item->Caption()));
    a->setEnabled(item->Enabled());
    a->setCheckable(item->Checked());
    a->setChecked(item->Checked());
    actions.emplace_back(a, item);
  }
  QAction* chosen = menu.exec(QCursor::pos());
  // The handler runs after the menu has closed, as a menu command does.
  for (const auto& [action, item] : actions) {
    if (action == chosen) item->Click();
  }
}

}  // namespace mg
