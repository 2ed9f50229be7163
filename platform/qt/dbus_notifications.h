#pragma once
// Desktop notices through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), so that a power
// notice is seen even while the tray icon is hidden. Only used when the
// environment names a session bus and the service is registered there;
// otherwise Post does nothing. Calls are asynchronous: a slow or hung
// notification daemon never holds up the program.

#include "platform/notifications.h"

namespace mg {

class DbusNotifications : public Notifications {
 public:
  DbusNotifications();
  // true when notices go out (bus and service found at construction).
  bool Available() const { return available_; }
  void Post(std::string_view title, std::string_view body) override;

 private:
  bool available_ = false;
};

}  // namespace mg
