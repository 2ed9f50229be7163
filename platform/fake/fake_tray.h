#pragma once
// A Tray for tests: records every call and keeps the icon's state. Tests
// play mouse actions with Mouse() and see the menus that were opened.

#include <string>
#include <vector>

#include "platform/tray.h"

namespace mg {

class FakeTray : public Tray {
 public:
  struct Call {
    std::string op;  // "add", "modify", "remove", "popup"
    int icon = 0;
    std::string tip;
  };

  bool IsAvailable() override { return available; }
  bool Add(int icon, std::string_view tip) override;
  bool Modify(int icon, std::string_view tip) override;
  bool Remove() override;
  void SetMenu(const std::vector<MenuItem*>& items) override { menu = items; }

  // Test controls.
  bool available = true;          // false: behaves as a desktop without a tray
  std::vector<Call> calls;
  bool shown = false;             // an icon is in the tray now
  int icon = 0;                   // its picture
  std::string tip;                // its tooltip
  std::vector<MenuItem*> menu;     // as SetMenu gave it
  // What the last opened menu showed, as OnMenuShown reports it.
  std::vector<std::string> lastMenu;
  // Opens the menu as a right click would (OnMouse, OnMenuOpening) and,
  // when choose names an item that is shown and enabled, clicks it.
  // Returns whether the entries were usable (not greyed).
  bool OpenMenu(const std::string& choose = {});
  // Delivers a mouse action to the owner, as the tray host would.
  void Mouse(int action) {
    if (OnMouse) OnMouse(action);
  }
};

}  // namespace mg
