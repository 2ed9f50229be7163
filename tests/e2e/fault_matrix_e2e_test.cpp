// The rows of the fault matrix that only the real programs show, run
// end-to-end, one row per transport: the program at start-up against a
// silent simulator program on a real pseudo-terminal, and the whole
// program watching the simulator's lines over a network serial port with
// the dry-run shutdown, the UPS silenced from the simulator's console. Both check what a process alone shows: its log,
// its shutdown record and its exit code. Every row, these included, runs
// on virtual time in tests/fault_matrix/fault_matrix_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fault_matrix/fault_rows.h"
#include "platform/linux/sqlite_registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_sim.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The whole program at start-up against a faulty UPS: it shows the failed
// connection, keeps running (no crash, no hang) and ends in order.
struct ProgramRow {
  const char* name;
  std::vector<std::string> fault;
};

class FaultMatrixProgramOnPty : public ::testing::TestWithParam<ProgramRow> {};

TEST_P(FaultMatrixProgramOnPty, ShowsNoConnectionAndKeepsRunning) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const TempRoot temp("mg-fault-program");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  std::vector<std::string> args{"--root", root.string(), "--port", "COM1", "--log",
                                (root / "sim.log").string()};
  for (const std::string& a : GetParam().fault) args.push_back(a);
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
  ASSERT_TRUE(sim.WaitFor("\n", 5000));

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                        {"MAINSGUARD_ROOT=" + root.string(),
                         "XDG_CONFIG_HOME=" + (root / "config").string(), "MAINSGUARD_VERBOSE=1",
                         "QT_QPA_PLATFORM=offscreen"}));
  // The start-up connection (no messages) fails and says so.
  EXPECT_TRUE(app.WaitFor("status: No connection to the UPS | picture 1 ", 20000)) << app.Seen();
  EXPECT_EQ(app.Seen().find("| picture 2 "), std::string::npos) << app.Seen();
  EXPECT_EQ(app.Stop(), 0) << "the program ends in order";
  EXPECT_EQ(sim.Stop(), 0);
}

// One row in real time; the UPS that goes away mid-exchange, and every
// other row, runs in-process (fault_matrix_test.cpp).
INSTANTIATE_TEST_SUITE_P(
    Rows, FaultMatrixProgramOnPty, ::testing::Values(ProgramRow{"Silent", {"--silent"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Monitoring: the whole program watching the simulator's lines over a
// network serial port, with the critical alarm at 0 minutes and shutdown
// requests written to the machine root's record.

std::vector<std::string> MonitoringEnv(const fs::path& root) {
  return {"MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
          "MAINSGUARD_VERBOSE=1", "MAINSGUARD_SHUTDOWN=dry-run", "QT_QPA_PLATFORM=offscreen"};
}

// The first run stores every setting at its first-run value, at its load,
// before it opens the port; it ends there, since what it would read from
// the UPS the monitoring run reads again. Monitoring, notifications and a
// 0-minute critical alarm with a plain shutdown go on top.
bool PrepareMonitoring(const fs::path& root) {
  ChildProcess first;
  if (!first.Start(MG_APP_PATH, {}, MonitoringEnv(root))) return false;
  const bool loaded = first.WaitFor("status: Opening the serial port…", 15000);
  if (first.Stop() != 0 || !loaded) return false;
  SqliteRegistry registry(root.string());
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"chkUPSinstall", "1"}, {"chkEnableNotifications", "1"},
           {"chkEnableCriticalAlarmTime", "1"}, {"txtCriticalAlarmTime", "0"},
           {"txtFirstFalueTime", "1"}, {"cboShutDownOption", "1"},
           {"chkIgnoreMissingUPS", "0"}}) {
    SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                      StoreValue{value});
  }
  return true;
}

int Requests(const fs::path& record) {
  const std::string text = ReadText(record);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class FaultMatrixMonitoringOverNetwork : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrixMonitoringOverNetwork, EndsInAtMostOneShutdownRequestAndKeepsRunning) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const Row row = GetParam();
  const MonitoringOutcome* want = MonitoringExpectedFor(row);
  ASSERT_NE(want, nullptr) << "no expected outcome for this row in kMonitoringExpected";

  const TempRoot temp("mg-fault-monitoring");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  NetworkSim sim;
  ASSERT_TRUE(sim.Start(root)) << sim.proc.Seen();
  ASSERT_TRUE(PrepareMonitoring(root));
  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {}, MonitoringEnv(root)));
  ASSERT_TRUE(app.WaitFor(" icon 3 ", 15000)) << app.Seen();

  const fs::path record = root / "shutdown-requests.log";
  const auto start = Clock::now();
  const std::string line = row.exchange == Exchange::CriticalLine ? "cd" : "cts";
  // The line's own connection is under way when the UPS stops answering.
  const fs::path simLog = root / "sim.log";
  const std::size_t logged = ReadText(simLog).size();
  ASSERT_TRUE(sim.proc.Send(line + " 0\n"));
  // Silenced once the program has sent the line's connection its first
  // command.
  while (ReadText(simLog).find("command (", logged) == std::string::npos &&
         Clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(ReadText(simLog).find("command (", logged), std::string::npos) << ReadText(simLog);
  ASSERT_TRUE(sim.proc.Send("silent on\n"));
  if (want->requests > 0) {
    while (!fs::exists(record) && Clock::now() - start < std::chrono::seconds(want->maxSeconds))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(record)) << app.Seen();
  }
  // The program notices the silence and goes on without the UPS. That an
  // alarm re-armed by the last low never asks a second time is shown on
  // virtual time, long after (FaultMatrixMonitoring, the same rows).
  EXPECT_TRUE(app.WaitFor("UPS monitor: no connection to the UPS", 30000)) << app.Seen();
  EXPECT_EQ(fs::exists(record) ? Requests(record) : 0, want->requests) << ReadText(record);
  EXPECT_EQ(app.Stop(), 0) << "the program ends in order";
  EXPECT_EQ(sim.proc.Stop(), 0);
  // The alarm's battery queries come well after the silence began.
  EXPECT_NE(ReadText(simLog).find("not answered (silent after command"), std::string::npos)
      << "the alarm asked the silent UPS nothing";
}

// The UPS silenced from the simulator's console while the line's own
// connection is under way; the other monitoring rows need nothing only the
// real programs show.
INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixMonitoringOverNetwork,
                         ::testing::Values(Row{Exchange::CriticalLine, Fault::Silent}),
                         [](const auto& info) { return RowName(info.param); });

}  // namespace
}  // namespace mg::test
