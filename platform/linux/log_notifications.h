#pragma once
// Notices of a process without a desktop (the monitoring service): one line
// each on standard error, which the service manager's journal keeps. A
// journal keeps every line, so the kind changes nothing here.

#include <cstdio>
#include <string>

#include "platform/notifications.h"

namespace mg {

class LogNotifications : public Notifications {
 public:
  void Post(NoticeKind, std::string_view title, std::string_view body) override {
    std::fprintf(stderr, "mainsguard: %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(body.size()), body.data());
  }
};

}  // namespace mg
