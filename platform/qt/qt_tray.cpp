#include "platform/qt/qt_tray.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QToolTip>

#include "platform/controls.h"

namespace mg {

QIcon PlaceholderTrayPicture(int icon) {
  static const QColor kColours[] = {QColor(0x2e, 0x7d, 0x32), QColor(0x9e, 0x9e, 0x9e),
                                    QColor(0x15, 0x65, 0xc0), QColor(0xef, 0x6c, 0x00),
                                    QColor(0xe0, 0x7b, 0x1b), QColor(0xc6, 0x28, 0x28),
                                    QColor(0x6a, 0x1b, 0x9a)};
  const int index = (icon >= 1 && icon <= 7) ? icon - 1 : 1;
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
  // The critical countdown changes the tooltip every second; the picture
  // is sent to the tray host only when it changes.
  if (icon != shownIcon_) {
    icon_->setIcon(picture_(icon));
    shownIcon_ = icon;
  }
  const QString text = QString::fromUtf8(tip.data(), static_cast<int>(tip.size()));
  if (text == icon_->toolTip()) return;
  icon_->setToolTip(text);
  // A tooltip open over the icon shows the new text at once (the countdown,
  // the state that follows); otherwise it kept the old one until the mouse
  // left the icon.
  const QPoint pointer = QCursor::pos();
  if (QToolTip::isVisible() && icon_->geometry().contains(pointer)) {
    QToolTip::showText(pointer, text);
  }
}

bool QtTray::Add(int icon, std::string_view tip) {
  if (!IsAvailable()) return false;
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    if (menu_) icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              int action = 0;
              if (reason == QSystemTrayIcon::DoubleClick) action = kTrayLeftDoubleClick;
              // The context menu opens by itself (setContextMenu); the
              // owner only hears of the click.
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

void QtTray::SetMenu(const std::vector<MenuItem*>& items) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  actions_.clear();
  menu_ = std::make_unique<QMenu>();
  for (MenuItem* item : items) {
    QAction* a = menu_->addAction(QString());
    actions_.emplace_back(a, item);
    // The command runs once the menu has closed, from the event loop, as a
    // menu command does: its handler may open windows and wait.
    connect(a, &QAction::triggered, this, [this, item] {
      QMetaObject::invokeMethod(this, [item] { item->Click(); }, Qt::QueuedConnection);
    });
  }
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] { SyncMenu(true); });
  SyncMenu(false);
  if (icon_) icon_->setContextMenu(menu_.get());
}

void QtTray::SyncMenu(bool opening) {
  const bool usable = !opening || !OnMenuOpening || OnMenuOpening();
  std::vector<std::string> shown;
  for (const auto& [action, item] : actions_) {
    const bool separator = item->Caption() == "-";
    action->setSeparator(separator);
    action->setText(separator ? QString() : QString::fromStdString(item->Caption()));
    action->setVisible(item->Visible());
    action->setEnabled(usable && item->Enabled());
    action->setCheckable(item->Checked());
    action->setChecked(item->Checked());
    if (!action->isVisible()) continue;
    if (separator) {
      shown.emplace_back("-");
    } else {
      shown.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (greyed)"));
    }
  }
  if (opening && OnMenuShown) OnMenuShown(shown);
}

}  // namespace mg
