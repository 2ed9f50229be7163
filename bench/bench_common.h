// What the benchmarks against the simulator program share: the command
// line, the simulator on a pseudo-terminal under a scratch machine root, the
// program's Session on a real-time event loop, the floor that
// pacing and line rate set, and the statistics over runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/event_loop_pump.h"
#include "platform/linux/serial_posix.h"
#include "platform/strings_table.h"
#include "protocol/connection.h"
#include "shell/session.h"
#include "tests/e2e/child_process.h"
#include "tests/fake_front_end.h"

namespace mg::bench {

using Clock = std::chrono::steady_clock;

// The command line: [path to mainsguard-ups-sim] [runs]. Without a path
// (or with "") the simulator is taken from ../sim/ beside this program;
// runs default to 5 and are at least 1.
struct BenchOptions {
  std::string simPath;
  int runs = 5;
};

inline BenchOptions ParseBenchOptions(int argc, char** argv) {
  BenchOptions o;
  o.simPath = argc > 1 ? argv[1] : "";
  if (o.simPath.empty()) {
    o.simPath = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                 "sim" / "mainsguard-ups-sim").string();
  }
  if (argc > 2) o.runs = std::max(1, std::atoi(argv[2]));
  return o;
}

// Starts the simulator on COM1 under `root`, without reply latency and
// without a gap between answer parts, logging to root/sim.log, with
// `extraArgs` added; waits until it has printed its device (by then the
// port link is in place). False, with a message naming `bench`, when it
// did not come up.
inline bool StartSimulator(ChildProcess& sim, const char* bench, const std::string& simPath,
                           const std::filesystem::path& root,
                           const std::vector<std::string>& extraArgs = {}) {
  std::vector<std::string> args{"--root", root.string(), "--port", "COM1", "--reply-latency", "0",
                                "--gap", "0", "--log", (root / "sim.log").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  if (root.empty() || !sim.Start(simPath, args) || !sim.WaitFor("\n", 5000)) {
    std::fprintf(stderr, "%s: cannot start the simulator %s\n", bench, simPath.c_str());
    return false;
  }
  return true;
}

// The program's Session on a real serial link under `root` and a real-time
// event loop pump, with COM1 chosen; message boxes are recorded. The
// destructor disconnects; declare it after the simulator so that the port
// closes before the simulator stops.
struct BenchRig {
  explicit BenchRig(const std::string& root)
      : link(root, pump),
        session(Platform(root)),
        dialogs(front.dialogs),
        main(session.MainWindow()),
        ctx(session.Context()),
        catalogue(session.Catalogue()),
        params(session.Parameters()) {
    main.cmbCOMPorts.AddItem("COM1");
    (void)main.cmbCOMPorts.SetListIndex(0);
  }
  ~BenchRig() { DisconnectUps(ctx); }
  BenchRig(const BenchRig&) = delete;
  BenchRig& operator=(const BenchRig&) = delete;

  SessionPlatform Platform(const std::string& root) {
    front.system.machineRoot = root;
    return front.Platform(pump, link, strings);
  }

  EventLoopPump pump;
  PosixSerialLink link;
  MemoryLanguageStrings strings;
  test::FakeFrontEnd front;
  Session session;
  FakeDialogs& dialogs;
  frmMain& main;
  AppContext& ctx;
  BatteryCatalogue& catalogue;
  UpsParameters& params;
};

// The floor of a series of exchanges: every command character is followed
// by a 30 ms pause, and every byte both ways (the command, its CR and the
// reply bytes waited for) takes 10 bits at 19200 baud.
struct PacingFloor {
  int characters = 0;
  int bytes = 0;
  void Add(const std::string& command, int replyBytes) {
    characters += static_cast<int>(command.size());
    bytes += static_cast<int>(command.size()) + 1 + replyBytes;  // + CR
  }
  double Ms() const { return characters * 30.0 + bytes * 10.0 * 1000.0 / 19200.0; }
};

// Wall time of one call of fn.
inline double ElapsedMs(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of a non-empty series of times.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace mg::bench
