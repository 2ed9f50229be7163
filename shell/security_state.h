#pragma once
// The per-run state of the tray menu's password lock (shell/
// security_windows.h). One record per Session (AppContext::security), so a
// password accepted in one run unlocks nothing in another.
//
// Threading: UI thread only.

#include "support/password_hash.h"

namespace mg {

struct SecurityState {
  // Set when a password was entered correctly or a new one defined;
  // cleared whenever one of the two password windows loads.
  bool passwordAccepted = false;
  // True while the window of that name is open.
  bool enterPasswordOpen = false;
  bool passDefineOpen = false;
  bool securityConfigOpen = false;
  // What a newly defined password's verifier costs (the platform's choice).
  PasswordCost passwordCost = PasswordCost::kInteractive;
};

}  // namespace mg
