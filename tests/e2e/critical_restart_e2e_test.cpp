// mainsguardctl monitor killed (SIGKILL) during the countdown of a critical
// alarm and started again, as the service unit does after a failure: the
// restarted monitor counts from the moment CD fell, which the first one
// kept in the store, so the shutdown comes the configured time after that
// edge and not after the restart. Over a network serial port, whose
// simulator drives CD; the shutdown is the dry-run record.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "monitoring/critical_edge.h"
#include "platform/linux/sqlite_registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/ctl_fixture.h"
#include "tests/e2e/stored_settings.h"

namespace mg {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

std::string StoredEdge(const fs::path& root) {
  SqliteRegistry registry(root.string());
  const std::string v =
      ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, kCriticalSinceValue);
  return v == kNotFound ? std::string() : v;
}

std::int64_t MsOf(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The calendar second of a dry-run record's RFC 3339 time
// ("2026-12-16T22:01:05+01:00 mode=2 ..."); -1 when there is none.
std::int64_t RecordSecond(const std::string& record) {
  std::smatch m;
  if (!std::regex_search(record, m,
                         std::regex(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d))")))
    return -1;
  std::tm t{};
  t.tm_year = std::stoi(m[1]) - 1900;
  t.tm_mon = std::stoi(m[2]) - 1;
  t.tm_mday = std::stoi(m[3]);
  t.tm_hour = std::stoi(m[4]);
  t.tm_min = std::stoi(m[5]);
  t.tm_sec = std::stoi(m[6]);
  const std::int64_t offset = (std::stoi(m[8]) * 3600 + std::stoi(m[9]) * 60) * (m[7] == "-" ? -1 : 1);
  return static_cast<std::int64_t>(timegm(&t)) - offset;
}

constexpr const char* kCriticalNotice = "Critical state of the UPS";
constexpr const char* kShutdownNotice = "The critical alarm time has run out";

TEST_F(CtlE2ETest, MonitorKilledDuringTheCountdownShutsDownTheAlarmTimeAfterTheOriginalEdge) {
  StartNetworkSim();
  ASSERT_EQ(Run({"status"}).code, 0);  // the first run stores every setting
  // A 0-minute alarm: it acts on its third second, and the sequence keeps
  // its notice three seconds on screen before it asks for the shutdown.
  StoreCriticalAlarmSettings(temp.Path());
  const fs::path record = temp.Path() / "shutdown-requests.log";
  const std::vector<std::string> env = {"MAINSGUARD_SHUTDOWN=dry-run"};

  ChildProcess first;
  StartCtl(first, {"monitor"}, env);
  ASSERT_TRUE(first.WaitForErr("monitoring on COM1", 20000)) << first.SeenErr();
  const Clock::time_point edge = Clock::now();
  ASSERT_TRUE(Say("critical on")) << networkSim.proc.Seen();
  ASSERT_TRUE(first.WaitForErr(kCriticalNotice, 10000)) << first.SeenErr();
  // The notice comes just before the alarm is armed and the edge stored.
  std::string stored;
  const auto storedBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while ((stored = StoredEdge(temp.Path())).empty() && std::chrono::steady_clock::now() < storedBy)
    (void)first.WaitForErr("\n\n", 20);  // reads its log meanwhile
  ASSERT_FALSE(stored.empty()) << first.SeenErr();
  EXPECT_NEAR(static_cast<double>(std::stoll(stored)), static_cast<double>(MsOf(edge)), 1000.0);
  first.Signal(SIGKILL);
  EXPECT_EQ(first.Wait(10000), -1);
  ASSERT_FALSE(fs::exists(record)) << "the first monitor got to the shutdown: " << first.SeenErr();

  const Clock::time_point restart = Clock::now();
  ChildProcess second;
  StartCtl(second, {"monitor"}, env);
  ASSERT_TRUE(second.WaitForErr(kShutdownNotice, 20000)) << second.SeenErr();
  const Clock::time_point acted = Clock::now();
  // Counted from its own start it would act three seconds after it came up
  // (and had talked to the UPS); counted from the edge, which lies before
  // the restart, it acts sooner than that.
  EXPECT_LT(acted - restart, std::chrono::milliseconds(3000))
      << "acted " << MsOf(acted) - MsOf(edge) << " ms after the edge, "
      << MsOf(acted) - MsOf(restart) << " ms after the restart";
  EXPECT_GE(acted - edge, std::chrono::milliseconds(2900));

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until)
    (void)second.WaitForErr("\n\n", 100);  // reads its log meanwhile
  ASSERT_TRUE(fs::exists(record)) << second.SeenErr();
  const std::string requests = ReadText(record);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1) << requests;
  EXPECT_NE(requests.find(" mode=2 "), std::string::npos) << requests;
  // The record: alarm (3 s) and pause (3 s) after the edge, to the second.
  const std::int64_t recordSecond = RecordSecond(requests);
  const std::int64_t edgeSecond = MsOf(edge) / 1000;
  EXPECT_GE(recordSecond - edgeSecond, 5) << requests;
  EXPECT_LE(recordSecond - edgeSecond, 10) << requests;  // a loaded machine's pause runs long
  // The accepted shutdown has used the edge up (cleared just after the
  // request was recorded).
  const auto clearedBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!StoredEdge(temp.Path()).empty() && std::chrono::steady_clock::now() < clearedBy)
    (void)second.WaitForErr("\n\n", 20);
  EXPECT_EQ(StoredEdge(temp.Path()), "");

  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(20000), 0) << second.SeenErr();
}

}  // namespace
}  // namespace mg
