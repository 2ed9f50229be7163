// The real program monitoring the simulator. On a pseudo-terminal, which
// carries no modem lines, the program says so, and its lines - which read
// low there - never count as a mains failure or a critical alarm. Over a
// network serial port the simulator has real lines: a critical alarm there
// ends in the (dry-run) shutdown request.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/stored_settings.h"
#include "tests/e2e/network_sim.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Monitoring on, notifications and the critical alarm on, alarm time 0
// (the shutdown would be requested on the third second), plain shutdown.
std::vector<std::string> ProgramEnv(const fs::path& root) {
  return {"MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
          "MAINSGUARD_VERBOSE=1", "MAINSGUARD_SHUTDOWN=dry-run", "QT_QPA_PLATFORM=offscreen"};
}

// The program opens the port a second time, once connected, for the
// evaluation of its lines; once that has ended (the status bar back at
// "Ready", connected), a line read low would have armed its alarm.
bool LinesEvaluated(ChildProcess& app) {
  const std::string reopen = "Opening the serial port… | picture 2";
  if (!app.WaitFor(reopen, 15000)) return false;
  return app.WaitFor("Ready | picture 2 Connected", 15000, app.Seen().find(reopen));
}

// The first run stores every setting at its first-run value, at its load,
// before it opens the port; it ends there, since what it would read from
// the UPS the monitoring run reads again. The monitoring settings go on
// top.
void FirstRunThenMonitoringSettings(const fs::path& root) {
  ChildProcess first;
  ASSERT_TRUE(first.Start(MG_APP_PATH, {}, ProgramEnv(root)));
  ASSERT_TRUE(first.WaitFor("status: Opening the serial port…", 15000)) << first.Seen();
  EXPECT_EQ(first.Stop(), 0);
  StoreCriticalAlarmSettings(root, {{"txtFirstFalueTime", "1"}});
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
  const std::vector<std::string> env = ProgramEnv(root);
  FirstRunThenMonitoringSettings(root);

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {}, env));
  EXPECT_TRUE(app.WaitFor("line watch on ", 15000)) << app.Seen();
  EXPECT_TRUE(app.WaitFor("| picture 2 ", 15000)) << app.Seen();
  EXPECT_NE(app.Seen().find("no modem lines"), std::string::npos) << app.Seen();
  // Monitoring is on: the tray shows the connected-and-watching icon, and
  // the lines were evaluated at the connection (the port is opened once
  // more for them) with nothing armed: a line read low there would have
  // started the alarm at once. That no alarm starts later either, however
  // long the lines stay low, is shown on virtual time
  // (LineMonitor.PortWithoutModemLinesNeverAlarmsAndShowsGreyLeds).
  EXPECT_TRUE(app.WaitFor(" icon 3 ", 5000)) << app.Seen();
  EXPECT_TRUE(LinesEvaluated(app)) << app.Seen();
  EXPECT_FALSE(fs::exists(root / "shutdown-requests.log"));
  EXPECT_EQ(app.Stop(), 0);
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(MonitoringE2E, CriticalAlarmOverANetworkSerialPortEndsInTheShutdownRequest) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const TempRoot temp("mg-monitoring-net-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  NetworkSim sim;
  ASSERT_TRUE(sim.Start(root)) << sim.proc.Seen();
  FirstRunThenMonitoringSettings(root);

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {}, ProgramEnv(root)));
  EXPECT_TRUE(app.WaitFor(" icon 3 ", 15000)) << app.Seen();
  // Mains present, battery fine: nothing is requested.
  EXPECT_TRUE(LinesEvaluated(app)) << app.Seen();
  EXPECT_FALSE(fs::exists(root / "shutdown-requests.log"));

  ASSERT_TRUE(sim.proc.Send("critical on\n"));
  ASSERT_TRUE(sim.proc.WaitFor("cd=0", 5000)) << sim.proc.Seen();
  // A 0-minute alarm shuts down on its third second, after the three
  // seconds the sequence keeps the notice on screen.
  const fs::path record = root / "shutdown-requests.log";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(record)) << app.Seen();
  // One request in the whole run, plain shutdown (mode 2), with the line
  // still low when the program ends.
  EXPECT_EQ(app.Stop(), 0);
  const std::string requests = ReadText(record);
  EXPECT_TRUE(std::regex_match(requests, std::regex(R"(\d{4}-\d\d-\d\dT[^ ]+ mode=2 command=[^\n]+\n)")))
      << requests;
  EXPECT_EQ(sim.proc.Stop(), 0);

  SqliteRegistry registry(root.string());
  const std::string last =
      ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, "ups_last_shutdown");
  EXPECT_TRUE(std::regex_match(last, std::regex(R"(.+ Mode: 1)"))) << last;
}

}  // namespace
}  // namespace mg
