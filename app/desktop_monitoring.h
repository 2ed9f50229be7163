#pragma once
// The desktop program's monitoring services: the shutdown backend of this
// machine, the process runner, desktop notices over the session bus and
// the on-screen message windows; construction installs them in the
// context and attaches the monitoring to the main window model.

#include <memory>
#include <string>

#include "platform/linux/process_posix.h"
#include "platform/qt/dbus_notifications.h"
#include "platform/shutdown.h"

namespace mg {

struct AppContext;

class DesktopMonitoring {
 public:
  // ctx.main must be set; everything must outlive this object's use.
  DesktopMonitoring(AppContext& ctx, const std::string& machineRoot);

 private:
  std::unique_ptr<ShutdownBackend> shutdown_;
  PosixProcesses processes_;
  DbusNotifications notifications_;
};

}  // namespace mg
