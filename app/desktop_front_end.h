#pragma once
// The desktop program's own part of the platform description: Qt's event
// pump, message boxes, file dialogs and tray icon, desktop notices over the
// session bus where there is one, the message windows on screen and the
// main window's view. The machine's services are the Linux platform's
// (platform/linux_session). Made after QApplication; it must outlive the
// Session it describes.
//
// Threading: UI thread only.

#include <functional>
#include <memory>

#include "app/tracing_tray.h"
#include "platform/linux_session/linux_platform.h"
#include "platform/qt/dbus_notifications.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_pump.h"
#include "platform/qt/qt_tray.h"

class QWidget;

namespace mg {

// Names the Qt platform to start before QApplication is made (see the
// definition for the choice).
void ChooseQtPlatform();

class DesktopFrontEnd {
 public:
  // `verbose` (MAINSGUARD_VERBOSE): every tray icon and status bar change
  // on standard output.
  explicit DesktopFrontEnd(bool verbose);
  ~DesktopFrontEnd();
  DesktopFrontEnd(const DesktopFrontEnd&) = delete;
  DesktopFrontEnd& operator=(const DesktopFrontEnd&) = delete;

  // This front end's part of the description; `endProcess` leaves the
  // event loop with the exit code.
  LinuxFrontEnd Describe(std::function<void(int exitCode)> endProcess);
  // The window on screen follows the model (shown when the load makes the
  // model visible), and is built anew when the model is reloaded.
  void BindMainWindowView(Session& session);

  QtPump pump;

 private:
  bool verbose_;
  QtDialogs dialogs_;
  QtTray tray_;
  TracingTray tracingTray_;
  std::unique_ptr<QWidget> mainView_;  // the main window on screen
  const frmMain* mainModel_ = nullptr;
  QtFileDialogs fileDialogs_;
  DbusNotifications notifications_;
};

}  // namespace mg
