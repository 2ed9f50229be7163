// The idle cost of the monitor: the real program monitoring the simulator
// (no line change), and the context switches of all its threads (voluntary
// + involuntary, from /proc/<pid>/task/*/status) over a window of seconds
// after start-up has settled. Two runs:
//  1. the tray monitor (monitoring on, window hidden);
//  2. the headless monitor serving NUT clients, `mainsguardctl monitor
//     --nut-listen 127.0.0.1:0`, with no client connected; the network
//     server's thread ("mg-nut-server") is counted on its own as well.
//     Skipped when mainsguardctl is not built beside this program.
// On a pty the port has no modem lines and nothing watches them; on a port
// with lines the watcher sleeps in the driver until one moves. What remains
// are the program's own timers (the one-minute battery poll) and the
// toolkit's housekeeping.
//
// Usage: idle_bench [path to mainsguard] [seconds]   (default 60, per run)
// The simulator and mainsguardctl are taken from ../sim/ and ../ctl/
// beside this program.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "bench/bench_common.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"

namespace {

namespace fs = std::filesystem;

// Context switches by thread id, of the threads called `name` (all when
// empty). Threads that end between two samples drop out of the difference
// (their counts go with them).
std::map<std::string, long long> ContextSwitches(pid_t pid, const std::string& name = {}) {
  std::map<std::string, long long> byThread;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (!name.empty() && comm != name) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    long long total = 0;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::atoll(line.substr(line.find(':') + 1).c_str());
      }
    }
    byThread[task.path().filename().string()] = total;
  }
  return byThread;
}

long long Difference(const std::map<std::string, long long>& before,
                     const std::map<std::string, long long>& after) {
  long long d = 0;
  for (const auto& [tid, n] : after) {
    const auto it = before.find(tid);
    d += n - (it == before.end() ? 0 : it->second);
  }
  return d;
}

int Threads(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for ([[maybe_unused]] const auto& t :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    ++n;
  }
  return n;
}

// The headless monitor serving NUT on a free loopback port, with no client.
bool MeasureNutMonitor(const std::string& ctl, const fs::path& root, int seconds) {
  mg::ChildProcess monitor;
  monitor.CaptureErr();
  monitor.NullInput();
  const std::vector<std::string> env = {"MAINSGUARD_ROOT=", "XDG_CONFIG_HOME=" + (root / "config").string(),
                                        "MAINSGUARD_SHUTDOWN=dry-run"};
  if (!monitor.Start(ctl, {"--root", root.string(), "monitor", "--nut-listen", "127.0.0.1:0"}, env) ||
      !monitor.WaitForErr("to NUT clients on ", 20000)) {
    std::fprintf(stderr, "idle_bench: the NUT-serving monitor did not start:\n%s\n", monitor.SeenErr().c_str());
    return false;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up settles
  const auto before = ContextSwitches(monitor.Pid());
  const auto serverBefore = ContextSwitches(monitor.Pid(), "mg-nut-server");
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long long switches = Difference(before, ContextSwitches(monitor.Pid()));
  const long long server = Difference(serverBefore, ContextSwitches(monitor.Pid(), "mg-nut-server"));
  std::printf("mainsguardctl monitor --nut-listen idle for %d s (no client, %d threads): %lld context "
              "switches, %.2f per second; the NUT server's thread: %lld\n",
              seconds, Threads(monitor.Pid()), switches, static_cast<double>(switches) / seconds, server);
  monitor.Signal(SIGTERM);
  monitor.Wait(20000);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string app = argc > 1 && *argv[1] ? argv[1] : (self / "app" / "mainsguard").string();
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  const std::string simPath = (self / "sim" / "mainsguard-ups-sim").string();
  const std::string ctlPath = (self / "ctl" / "mainsguardctl").string();
  const mg::TempRoot root("mg-idle-bench");
  mg::ChildProcess sim;
  if (!mg::bench::StartSimulator(sim, "idle_bench", simPath, root.Path())) return 1;
  const std::vector<std::string> env = {"MAINSGUARD_ROOT=" + root.Path().string(),
                                        "XDG_CONFIG_HOME=" + (root.Path() / "config").string(),
                                        "MAINSGUARD_VERBOSE=1", "MAINSGUARD_SHUTDOWN=dry-run",
                                        "QT_QPA_PLATFORM=offscreen"};
  {
    mg::ChildProcess first;  // stores the first-run settings
    if (!first.Start(app, {}, env) || !first.WaitFor("| picture 2 ", 15000)) {
      std::fprintf(stderr, "idle_bench: the program did not connect\n");
      return 1;
    }
    first.Stop();
  }
  {
    mg::SqliteRegistry registry(root.Path().string());
    mg::SaveRegistryValue(registry, mg::kHkeyLocalMachine, mg::kConfigurationKey, "chkUPSinstall",
                          mg::kRegSz, mg::StoreValue{std::string("1")});
  }
  {
    mg::ChildProcess monitor;
    if (!monitor.Start(app, {}, env) || !monitor.WaitFor("| picture 2 ", 15000)) {
      std::fprintf(stderr, "idle_bench: the monitor did not connect\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up settles
    const auto before = ContextSwitches(monitor.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long switches = Difference(before, ContextSwitches(monitor.Pid()));
    std::printf("tray monitor idle for %d s (window hidden, %d threads): %lld context switches, "
                "%.2f per second\n",
                seconds, Threads(monitor.Pid()), switches, static_cast<double>(switches) / seconds);
    std::fflush(stdout);
    monitor.Stop();
  }
  int rc = 0;
  if (access(ctlPath.c_str(), X_OK) != 0)
    std::printf("mainsguardctl not built beside this program: the NUT-serving monitor is skipped\n");
  else if (!MeasureNutMonitor(ctlPath, root.Path(), seconds))
    rc = 1;
  sim.Stop();
  return rc;
}
