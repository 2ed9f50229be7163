#pragma once
// Desktop notifications: a notice shown by the desktop itself, so that it is
// seen even while the program's own windows and tray icon are hidden. An
// addition to the message windows, never a replacement: a desktop without a
// notification service simply shows nothing more.
//
// Threading: UI thread only. Post returns at once and never blocks on the
// desktop.

#include <string_view>

namespace mg {

class Notifications {
 public:
  virtual ~Notifications() = default;
  // Posts one notice; failures (no session bus, no notification service)
  // are swallowed.
  virtual void Post(std::string_view title, std::string_view body) = 0;
};

}  // namespace mg
