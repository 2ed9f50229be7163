// The real program monitoring the simulator on a pseudo-terminal, which
// carries no modem lines: the program says so, and its lines - which read
// low there - never count as a mains failure or a critical alarm, so no
// shutdown is requested even with a 0-minute alarm.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/child_process.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Monitoring on, notifications and the critical alarm on, alarm time 0
// (the shutdown would be requested on the third second), plain shutdown.
void StoreMonitoringSettings(const fs::path& root) {
  SqliteRegistry registry(root.string());
  auto put = [&](const char* name, const std::string& value) {
    SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                      StoreValue{value});
  };
  put("chkUPSinstall", "1");
  put("chkEnableNotifications", "1");
  put("chkEnableCriticalAlarmTime", "1");
  put("txtCriticalAlarmTime", "0");
  put("txtFirstFalueTime", "1");
  put("cboShutDownOption", "1");
  put("chkIgnoreMissingUPS", "0");
}

TEST(MonitoringE2E, PtyWithoutModemLinesNeverRequestsAShutdown) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const TempRoot temp("mg-monitoring-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, {"--root", root.string(), "--port", "COM1"}, {}));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";
  const std::vector<std::string> env = {
      "MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
      "MAINSGUARD_VERBOSE=1", "MAINSGUARD_SHUTDOWN=dry-run", "QT_QPA_PLATFORM=offscreen"};

  {
    // The first run stores every setting at its first-run value.
    ChildProcess first;
    ASSERT_TRUE(first.Start(MG_APP_PATH, {}, env));
    ASSERT_TRUE(first.WaitFor("| picture 2 ", 15000)) << first.Seen();
    EXPECT_EQ(first.Stop(), 0);
  }
  StoreMonitoringSettings(root);

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {}, env));
  EXPECT_TRUE(app.WaitFor("line watch on ", 15000)) << app.Seen();
  EXPECT_TRUE(app.WaitFor("| picture 2 ", 15000)) << app.Seen();
  EXPECT_NE(app.Seen().find("no modem lines"), std::string::npos) << app.Seen();
  // Monitoring is on: the tray shows the connected-and-watching icon.
  EXPECT_TRUE(app.WaitFor(" icon 3 ", 5000)) << app.Seen();
  // Well past the third second of a 0-minute alarm.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(root / "shutdown-requests.log"));
  EXPECT_EQ(app.Stop(), 0);
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace mg
