#pragma once
// What the identification of the UPS shows on the firmware tab: the version
// and date the UPS reported (the version gates read the version from here),
// and whether the upgrade frame is offered, which depends on that version.
// The connection and the configuration read fill them; the main window
// holds them beside the upgrade's own controls.
//
// Threading: UI thread only.

#include "platform/controls.h"

namespace mg {

struct FirmwareInfoControls {
  Frame fraUPSFirmwareOS{"fraUPSFirmwareOS"};
  PictureBox picInfo{"picInfo"};
  Label Label5{"Label5"};
  TextBox txtFirmware_Version{"txtFirmware_Version"};
  Label Label6{"Label6"};
  TextBox txtFirmware_Date{"txtFirmware_Date"};
  // Shown only to a firmware that can be upgraded; its contents are the
  // upgrade's (FirmwareControls).
  Frame fraFirmWareUpdate{"fraFirmWareUpdate"};
};

}  // namespace mg
