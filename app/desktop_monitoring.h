#pragma once
// The desktop program's monitoring services: the shutdown backend of this
// machine (dry run with MAINSGUARD_SHUTDOWN=dry-run), the process runner,
// desktop notices over the session bus where there is one, and the
// on-screen message windows. Construction hands them to the session's
// platform; this object must outlive the session.

#include <memory>
#include <string>

#include "platform/linux/process_posix.h"
#include "platform/qt/dbus_notifications.h"
#include "platform/shutdown.h"

namespace mg {

struct SessionPlatform;

class DesktopMonitoring {
 public:
  DesktopMonitoring(SessionPlatform& platform, const std::string& machineRoot);

 private:
  std::unique_ptr<ShutdownBackend> shutdown_;
  PosixProcesses processes_;
  DbusNotifications notifications_;
};

}  // namespace mg
