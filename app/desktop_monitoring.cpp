/*
 * Lends the platform raw pointers to services held here, so ownership stays with this object.
 */
#include "app/desktop_monitoring.h"

#include "monitoring/message_windows.h"
#include "platform/linux/shutdown_linux.h"
#include "platform/qt/message_window_view.h"
#include "shell/session.h"

namespace mg {

DesktopMonitoring::DesktopMonitoring(SessionPlatform& platform, const std::string& machineRoot)
    : shutdown_(MakeShutdownBackend(machineRoot)) {
  platform.shutdown = shutdown_.get();
  platform.processes = &processes_;
  // When notices are unavailable, the platform's pointer keeps whatever value it had before.
  if (notifications_.Available()) platform.notifications = &notifications_;
  platform.showMessageWindow = [](Form& window) {
    ShowMessageWindowView(static_cast<frmMsg&>(window));
  };
}

}  // namespace mg
