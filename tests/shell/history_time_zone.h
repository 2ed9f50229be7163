#pragma once
// A fixed time zone for tests of local time: central European time with its
// summer time (a POSIX rule, so no time zone database is needed). The zone
// the process had is back when the object goes.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace mg::test {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz = "CET-1CEST,M3.5.0,M10.5.0/3") {
    if (const char* old = std::getenv("TZ")) before_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (before_) {
      setenv("TZ", before_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> before_;
};

// 2026-12-17 00:00:00 UTC and 2026-07-01 00:00:00 UTC, in ms.
inline constexpr std::int64_t kWinterMidnightUtc = 1797465600000;
inline constexpr std::int64_t kSummerMidnightUtc = 1782864000000;

}  // namespace mg::test
