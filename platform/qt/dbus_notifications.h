#pragma once
// Desktop notices through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), so that a power
// notice is seen even while the tray icon is hidden. Only used when the
// environment names a session bus and the service is registered there;
// otherwise Post does nothing. Calls are asynchronous: a slow or hung
// notification daemon never holds up the program.
//
// Each kind of notice keeps the id the service gave its last bubble and
// passes it as replaces_id, so a new notice of that kind takes the place
// of the old one. The id arrives with the answer; a notice posted before
// the answer to the previous one of its kind opens a bubble of its own.

#include <map>
#include <memory>

#include "platform/notifications.h"

namespace mg {

class DbusNotifications : public Notifications {
 public:
  DbusNotifications();
  // true when notices go out (bus and service found at construction).
  bool Available() const { return available_; }
  void Post(NoticeKind kind, std::string_view title, std::string_view body) override;

 private:
  bool available_ = false;
  // The id of each kind's last bubble. Shared with the answers still on
  // their way, which may arrive after this object is gone.
  std::shared_ptr<std::map<NoticeKind, unsigned>> lastIds_ =
      std::make_shared<std::map<NoticeKind, unsigned>>();
};

}  // namespace mg
