#pragma once
// The notification-area icon on screen (QSystemTrayIcon). Without a tray
// host (offscreen platform, a bare X server) it reports itself unavailable
// and every call is a harmless no-op.

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/tray.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace mg {

// A simple drawn stand-in for the icon pictures (1..7): a coloured disc
// with the picture's number, for builds that wire no other pictures.
QIcon PlaceholderTrayPicture(int icon);

class QtTray : public QObject, public Tray {
  Q_OBJECT
 public:
  // picture: gives the picture for an icon index 1..4 (the app hands in the
  // drawn icons); empty means PlaceholderTrayPicture.
  explicit QtTray(std::function<QIcon(int)> picture = {});
  ~QtTray() override;

  bool IsAvailable() override;
  bool Add(int icon, std::string_view tip) override;
  bool Modify(int icon, std::string_view tip) override;
  bool Remove() override;
  void SetMenu(const std::vector<MenuItem*>& items) override;
  // The menu the icon opens (nullptr before SetMenu); for tests.
  QMenu* Menu() const { return menu_.get(); }

 private:
  void Apply(int icon, std::string_view tip);
  // Brings the menu's entries in line with the items; opening: the menu is
  // about to show (ask OnMenuOpening, tell OnMenuShown).
  void SyncMenu(bool opening);

  std::function<QIcon(int)> picture_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  int shownIcon_ = 0;  // the picture icon_ carries (0: none yet)
  std::unique_ptr<QMenu> menu_;
  std::vector<std::pair<QAction*, MenuItem*>> actions_;
};

}  // namespace mg
