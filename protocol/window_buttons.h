#pragma once
// The main window's buttons outside the tabs that an exchange changing the
// UPS holds while it runs (the configuration write, the firmware upgrade):
// nothing may be applied, confirmed or reset under it. The main window
// holds them.
//
// Threading: UI thread only.

#include "platform/controls.h"

namespace mg {

struct WindowButtons {
  CommandButton cmdDefaultValues{"cmdDefaultValues"};
  CommandButton cmdOK{"cmdOK"};
  CommandButton cmdCancel{"cmdCancel"};
  CommandButton cmdApply{"cmdApply"};
};

}  // namespace mg
