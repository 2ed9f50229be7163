// The idle cost of the tray monitor: the real program monitoring the
// simulator (tray monitoring on, window hidden, no line change), and the
// context switches of all its threads (voluntary + involuntary, from
// /proc/<pid>/task/*/status) over a window of seconds after start-up has
// settled. On a pty the port has no modem lines and nothing watches them;
// on a port with lines the watcher sleeps in the driver until one moves.
// What remains are the program's own timers (the one-minute battery poll)
// and the toolkit's housekeeping.
//
// Usage: idle_bench [path to mainsguard] [seconds]   (default 60)
// The simulator is taken from ../sim/ beside this program.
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

// Context switches by thread id. Threads that end between two samples drop
// out of the difference (their counts go with them).
std::map<std::string, long long> ContextSwitches(pid_t pid) {
  std::map<std::string, long long> byThread;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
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

}  // namespace

int main(int argc, char** argv) {
  const fs::path self = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string app = argc > 1 && *argv[1] ? argv[1] : (self / "app" / "mainsguard").string();
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  const std::string simPath = (self / "sim" / "mainsguard-ups-sim").string();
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
  monitor.Stop();
  sim.Stop();
  return 0;
}
