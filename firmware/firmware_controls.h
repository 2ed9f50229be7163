#pragma once
// The firmware tab: the image to load and the upgrade's buttons and
// progress, and the version and date the UPS reported when it was
// identified. The main window holds them.
//
// Threading: UI thread only.

#include "platform/controls.h"

namespace mg {

struct FirmwareControls {
  Frame fraFirmware{"fraFirmware"};
  Frame fraFirmWareUpdate{"fraFirmWareUpdate"};
  PictureBox picUpgrade{"picUpgrade"};
  TextBox txtBinFile{"txtBinFile"};
  CommandButton cmdOpenBinFile{"cmdOpenBinFile"};
  CommandButton cmdStartUpgrade{"cmdStartUpgrade"};
  CommandButton cmdCancelUpgrade{"cmdCancelUpgrade"};
  mg::ProgressBar ProgressBar{"ProgressBar"};
  Label labProzent{"labProzent"};
  Frame fraUPSFirmwareOS{"fraUPSFirmwareOS"};
  PictureBox picInfo{"picInfo"};
  Label Label5{"Label5"};
  TextBox txtFirmware_Version{"txtFirmware_Version"};
  Label Label6{"Label6"};
  TextBox txtFirmware_Date{"txtFirmware_Date"};
};

}  // namespace mg
