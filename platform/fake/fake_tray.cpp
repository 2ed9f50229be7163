/*
 * Plays the tray host for tests: each request is logged before its outcome is decided, so refused
 * ones show up too. A refused add or modify leaves the icon state alone.
 */
#include "platform/fake/fake_tray.h"

#include "platform/controls.h"

namespace mg {

bool FakeTray::Add(int newIcon, std::string_view newTip) {
  calls.push_back({"add", newIcon, std::string(newTip)});
  if (!available) return false;
  shown = true;
  icon = newIcon;
  tip = std::string(newTip);
  return true;
}

bool FakeTray::Modify(int newIcon, std::string_view newTip) {
  calls.push_back({"modify", newIcon, std::string(newTip)});
  if (!available || !shown) return false;
  icon = newIcon;
  tip = std::string(newTip);
  return true;
}

bool FakeTray::Remove() {
  calls.push_back({"remove", 0, {}});
  const bool was = shown;
  shown = false;
  return was;
}

bool FakeTray::OpenMenu(const std::string& choose) {
  calls.push_back({"menu", 0, {}});
  if (OnMouse) OnMouse(kTrayRightButtonUp);
  // With no callback the entries are usable. If it returns false, visible entries other than "-"
  // are listed as greyed and none can be chosen.
  const bool usable = !OnMenuOpening || OnMenuOpening();
  lastMenu.clear();
  MenuItem* chosen = nullptr;
  for (MenuItem* item : menu) {
    if (!item->Visible()) continue;
    const bool enabled = usable && item->Enabled();
    lastMenu.push_back(item->Caption() + (enabled || item->Caption() == "-" ? "" : " (greyed)"));
    if (!choose.empty() && item->Name() == choose && enabled) chosen = item;
  }
  if (OnMenuShown) OnMenuShown(lastMenu);
  // The click waits until the loop is over, so its handler may replace the menu.
  if (chosen) chosen->Click();
  return usable;
}

}  // namespace mg
