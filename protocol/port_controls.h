#pragma once
// The communication tab: the serial port the program opens, chosen by its
// name (COM1..COM9). The connection reads the name from here; the main
// window holds the controls.
//
// Threading: UI thread only.

#include "platform/controls.h"

namespace mg {

struct PortControls {
  Frame fraCommuncication{"fraCommuncication"};
  Frame fraSerialConnection{"fraSerialConnection"};
  PictureBox picPort{"picPort"};
  Label labComPort{"labComPort"};
  ComboBox cmbCOMPorts{"cmbCOMPorts"};
};

}  // namespace mg
