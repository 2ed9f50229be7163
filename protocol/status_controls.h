#pragma once
// The controls an exchange with the UPS works through: the serial control,
// the status bar that shows each step and the connection state, and the
// status bar's pictures. The main window holds them and shows the steps
// through a StatusReporter; the connection, the battery queries and the
// command layer use them without knowing the rest of the window.
//
// Threading: UI thread only.

#include <string>

#include "platform/controls.h"

namespace mg {

// Status bar panels and pictures the exchanges use.
inline constexpr int kPanelStatusText = 2;
inline constexpr int kPanelConnection = 3;
inline constexpr int kPictureNotConnected = 1;
inline constexpr int kPictureConnected = 2;

struct StatusBarControls {
  // Panel 2: running status text; panel 3: connection picture and text.
  StatusBar stbStatusBar{"stbStatusBar"};
  CommControl MSComm1{"MSComm1"};
  // imgList1616: 1 not connected, 2 connected (status bar panel 3).
  ImageList imgList1616{"imgList1616", 2};
};

// What an exchange shows while it runs: a status bar panel's text or
// picture and the mouse pointer over the window (kPointerDefault,
// kPointerHourglass). The window that holds the status bar implements it.
class StatusReporter {
 public:
  virtual void ShowPanelText(int panel, const std::string& text) = 0;
  virtual void ShowPanelPicture(int panel, int picture) = 0;
  virtual void ShowPointer(int pointer) = 0;

 protected:
  ~StatusReporter() = default;
};

}  // namespace mg
