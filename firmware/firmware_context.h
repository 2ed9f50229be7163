#pragma once
// What the firmware upgrade works with: the link (LinkContext), the upgrade
// controls, its record, and what it asks of the window above it
// (UpgradeEvents). The shell's AppContext extends it.
//
// Threading: UI thread only.

#include "firmware/upgrade_state.h"
#include "protocol/link_context.h"

namespace mg {

struct FirmwareControls;

// What the upgrade needs from the main window beyond its controls. The
// session implements it.
class UpgradeEvents {
 public:
  // The window's help button, off while an upgrade runs.
  virtual void ShowWhatsThisButton(bool on) = 0;
  // Unload plus load of the main window, run after the current handler
  // (the upgraded UPS is read afresh).
  virtual void RefreshMainForm() = 0;

 protected:
  ~UpgradeEvents() = default;
};

// LinkContext is a virtual base: see ConfigurationContext.
struct FirmwareContext : virtual LinkContext {
  FirmwareControls* firmwareTab = nullptr;  // set with the main window
  UpgradeEvents* upgradeEvents = nullptr;
  UpgradeState upgrade;
};

}  // namespace mg
