#pragma once
// Desktop notices: a notice shown by the desktop itself, so that it is seen
// even while the program's own windows and tray icon are hidden. An
// addition to the message windows, never a replacement: a desktop without a
// notification service simply shows nothing more.
//
// Threading: UI thread only. Post returns at once and never blocks on the
// desktop.

#include <string_view>

namespace mg {

// What a notice is about. A notice replaces the one of its kind still on
// screen, where the desktop can, so that an outage that goes on shows one
// bubble per subject instead of a pile: the mains (failure, still failed,
// back), the critical state (its alarm, and the alarm called off), the
// battery, and the shutdown. kOther notices never replace one another.
enum class NoticeKind { kOther, kMains, kCritical, kBattery, kShutdown };

class Notifications {
 public:
  virtual ~Notifications() = default;
  // Posts one notice of kind; failures (no session bus, no notification
  // service) are swallowed.
  virtual void Post(NoticeKind kind, std::string_view title, std::string_view body) = 0;
};

}  // namespace mg
