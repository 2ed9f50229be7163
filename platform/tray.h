#pragma once
// The notification-area icon. The Qt implementation shows a system tray
// icon; the fake records what was asked. There may be no tray at all (no
// desktop, a desktop without a tray host, the offscreen platform): then
// every call is accepted and does nothing visible, and the program runs on.
//
// Threading: UI thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

class MenuItem;

// Mouse actions delivered to the icon's owner, numbered as the window
// messages the tray window handles.
inline constexpr int kTrayLeftDoubleClick = 515;
inline constexpr int kTrayRightButtonUp = 517;

class Tray {
 public:
  virtual ~Tray() = default;

  // true when a tray host is there to show the icon.
  virtual bool IsAvailable() = 0;

  // Adds the icon with picture icon (1..7) and the tooltip text. Returns
  // false when it could not be shown (no tray); nothing else happens then.
  virtual bool Add(int icon, std::string_view tip) = 0;
  // Changes picture and tooltip of the icon that Add created. false when
  // there is no icon.
  virtual bool Modify(int icon, std::string_view tip) = 0;
  // Removes the icon; false when there was none.
  virtual bool Remove() = 0;

  // Receives the icon's mouse actions (kTrayLeftDoubleClick,
  // kTrayRightButtonUp). Set by the icon's owner; may be empty.
  std::function<void(int action)> OnMouse;

  // The icon's context menu: the tray host (or the toolkit at the cursor)
  // opens it on a right click. The items stay owned by the caller and must
  // outlive the tray. An item whose caption is "-" is a separator;
  // invisible items are left out, disabled ones greyed. Captions, state and
  // visibility are read again each time the menu opens. A chosen item's
  // Click() runs after the menu has closed, from the event loop.
  virtual void SetMenu(const std::vector<MenuItem*>& items) = 0;

  // Asked each time the menu opens; false shows every entry greyed (the
  // owner cannot take a menu action now). Empty: always true.
  std::function<bool()> OnMenuOpening;
  // Told what the menu shows as it opens: one entry per line of the menu,
  // its caption ("-" for a separator), " (greyed)" appended to a disabled
  // one. For tracing; may be empty.
  std::function<void(const std::vector<std::string>& shown)> OnMenuShown;
};

}  // namespace mg
