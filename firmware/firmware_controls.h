#pragma once
// The firmware tab's upgrade: the image to load, the buttons and the
// progress. The frame they sit in and the version the UPS reported belong
// to the identification (protocol/firmware_info_controls.h). The main
// window holds both.
//
// Threading: UI thread only.

#include "platform/controls.h"

namespace mg {

struct FirmwareControls {
  Frame fraFirmware{"fraFirmware"};
  PictureBox picUpgrade{"picUpgrade"};
  TextBox txtBinFile{"txtBinFile"};
  CommandButton cmdOpenBinFile{"cmdOpenBinFile"};
  CommandButton cmdStartUpgrade{"cmdStartUpgrade"};
  CommandButton cmdCancelUpgrade{"cmdCancelUpgrade"};
  mg::ProgressBar ProgressBar{"ProgressBar"};
  Label labProzent{"labProzent"};
};

}  // namespace mg
