// The real monitor (mainsguardctl monitor --nut-listen) against the
// simulator as its network serial server, on a temporary machine root: the
// fixture that the end-to-end tests of NUT's own clients share. The
// simulator's lines are driven by the test; the monitor serves on a free
// loopback port and its shutdown is a dry run.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_sim.h"
#include "tests/e2e/nut_client_rig.h"
#include "tests/e2e/stored_settings.h"

namespace mg {

inline bool NutMonitorBuilt() { return !std::string(MG_CTL_PATH).empty() && !std::string(MG_SIM_PATH).empty(); }

inline std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The monitor against the simulator, on a machine root with the monitoring
// on (a 0-minute critical alarm, a plain dry-run shutdown).
class MonitorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NutMonitorBuilt()) GTEST_SKIP() << "mainsguardctl or the simulator not built";
    ASSERT_FALSE(temp.Path().empty());
    ASSERT_TRUE(sim.Start(temp.Path())) << sim.proc.Seen();
    // A first run stores every setting at its first-run value; then the
    // monitoring is switched on with a 0-minute critical alarm and a plain
    // shutdown.
    ChildProcess first;
    first.CaptureErr();
    first.NullInput();
    ASSERT_TRUE(first.Start(MG_CTL_PATH, {"--root", root(), "status"}, Env()));
    ASSERT_EQ(first.Wait(30000), 0) << first.SeenErr();
    StoreCriticalAlarmSettings(root());
  }
  void TearDown() override {
    monitor.Signal(SIGTERM);
    monitor.Wait(20000);
  }

  MonitorE2E() {
    monitor.CaptureErr();
    monitor.NullInput();
  }

  std::vector<std::string> Env() const {
    return {"XDG_CONFIG_HOME=" + (temp.Path() / "config").string(), "MAINSGUARD_ROOT=",
            "MAINSGUARD_SHUTDOWN=dry-run"};
  }
  std::string root() const { return temp.Path().string(); }

  // Starts the monitor (by default serving on a free loopback port);
  // "<name>@127.0.0.1:<port>" for the server, empty when it did not serve.
  std::string StartMonitor(std::vector<std::string> monitorArgs = {"--nut-listen", "127.0.0.1:0"},
                           const std::string& name = "mainsguard") {
    std::vector<std::string> args{"--root", root(), "monitor"};
    args.insert(args.end(), monitorArgs.begin(), monitorArgs.end());
    if (!monitor.Start(MG_CTL_PATH, args, Env())) return {};
    if (!monitor.WaitForErr("to NUT clients on ", 20000)) return {};
    if (!monitor.WaitForErr("\n", 1000)) return {};
    const std::string& err = monitor.SeenErr();
    const std::string on = "to NUT clients on 127.0.0.1:";
    const std::size_t at = err.find(on);
    if (at == std::string::npos) return {};
    return name + "@127.0.0.1:" + std::to_string(std::stoi(err.substr(at + on.size())));
  }
  void Store(const char* name, const std::string& value) {
    SqliteRegistry registry(root());
    SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz, StoreValue{value});
  }
  // A line command to the simulator ("mains off", "critical on", ...).
  bool Line(const std::string& command) { return sim.proc.Send(command + "\n"); }
  bool ShutdownRequested(int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
      if (ReadWholeFile(temp.Path() / "shutdown-requests.log").find("mode=2") != std::string::npos) return true;
      usleep(100 * 1000);
    }
    return false;
  }

  TempRoot temp{"mg-nut-monitor-e2e"};
  NetworkSim sim;
  ChildProcess monitor;
};

// The same, with NUT's clients at hand and a user that may log in.
class NutMonitorE2E : public MonitorE2E {
 protected:
  void SetUp() override {
    if (!HaveUpsc()) GTEST_SKIP() << "nut-client is not installed (./test.sh installs it)";
    MonitorE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteFile(temp.Path() / "nut-users.conf", "[mon]\n  password = \"s3cret-pw\"\n  upsmon secondary\n", 0600);
  }
};

}  // namespace mg
