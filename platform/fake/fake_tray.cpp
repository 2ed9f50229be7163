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

void FakeTray::PopupMenu(const std::vector<MenuItem*>& items) {
  calls.push_back({"popup", 0, {}});
  lastMenu.clear();
  MenuItem* chosen = nullptr;
  for (MenuItem* item : items) {
    if (!item->Visible()) continue;
    lastMenu.push_back(item->Caption());
    if (!chooseOnPopup.empty() && item->Name() == chooseOnPopup && item->Enabled()) chosen = item;
  }
  chooseOnPopup.clear();
  if (chosen) chosen->Click();
}

}  // namespace mg
