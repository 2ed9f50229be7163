#pragma once
// What the configuration code keeps between its steps while the program
// runs. One record per session (ConfigurationContext::configuration).
//
// Threading: UI thread only.

#include "configuration/ups_parameters.h"

namespace mg {

struct ConfigurationState {
  // false when the main window is set up; true at the end of every
  // ReadUpsConfiguration, whatever its outcome. The apply step writes to
  // the UPS only while it is true, and Cancel restores the UPS-parameter
  // controls from the snapshot only while it is true.
  bool configReadDone = false;
  // The window's UPS-parameter controls as last read from the UPS or
  // filled from the store; Cancel puts them back.
  ParameterSnapshot parameterSnapshot;
};

}  // namespace mg
