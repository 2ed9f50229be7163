// What the monitor's metrics take from the store: the time of the last
// shutdown, as the shutdown sequence records it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ctl/monitor_metrics.h"

namespace mg::ctl {
namespace {

TEST(LastShutdownSeconds, ReadsTheRecordedLocalTimeAndRefusesAnythingElse) {
  // The record is in local time: pin the zone so that the seconds are known.
  const char* tz = std::getenv("TZ");
  const std::string saved = tz != nullptr ? tz : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  struct Case {
    const char* stored;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"17.12.2026 01:02:03 Mode: 1", 1797465723},  // winter: UTC+1
      {"01.07.2026 12:00:00 Mode: 2", 1782900000},  // summer: UTC+2
      {"17.12.2026 01:02:03", 1797465723},
      {"", 0},
      {"yesterday Mode: 1", 0},
      {"32.12.2026 01:02:03 Mode: 1", 0},
      {"17.13.2026 01:02:03 Mode: 1", 0},
      {"17.12.2026 24:00:00 Mode: 1", 0},
      {"17.12.2026 Mode: 1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LastShutdownSeconds(c.stored), c.seconds) << c.stored;
  if (tz != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace mg::ctl
