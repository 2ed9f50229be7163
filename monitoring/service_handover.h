#pragma once
// The hand-over of the serial port between the monitoring service and the
// main window.

namespace mg {

// The main window's load stopped a running monitoring service; its unload
// starts it again. While set, the window serves as a configuration tool
// only and the program ends with OK or Cancel.
extern bool g_serviceWasRunning;

}  // namespace mg
