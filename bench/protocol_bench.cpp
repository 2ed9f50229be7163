// Wall time of a connection (probe, read, identity) and of each command,
// over a real pseudo-terminal against mainsguard-ups-sim at 19200-baud
// pace, printed beside the floor that pacing and line rate set:
//   characters x 30 ms + bytes x 10 / 19200 s
// (bytes: the command, its CR and the reply bytes waited for).
//
// Usage: protocol_bench [path to mainsguard-ups-sim] [repetitions]
// Default: ../sim/mainsguard-ups-sim beside this program, 5 repetitions.
// The simulator runs with no reply latency and no pause inside its
// two-part answers, so what remains above the floor is the program's own.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/ups_parameters.h"
#include "platform/linux/serial_posix.h"
#include "platform/pump.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/version_gates.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A pump on the real clock without a window system: posted tasks run in
// ProcessEvents; Sleep sleeps.
class RealTimePump : public mg::Pump {
 public:
  void ProcessEvents() override {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks.swap(posted_);
    }
    for (auto& t : tasks) t();
  }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  std::int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void Post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  int StartTimer(int, std::function<void()>) override { return 0; }
  void StopTimer(int) override {}

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
};

double NowMsPrecise() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Floor(int characters, int bytes) { return characters * 30.0 + bytes * 10.0 * 1000 / 19200; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Print(const std::string& name, const std::vector<double>& runs, double floorMs) {
  const double m = Median(runs);
  std::printf("%-26s %9.1f %9.1f %+7.1f%%\n", name.c_str(), m, floorMs, (m / floorMs - 1) * 100);
}

}  // namespace

int main(int argc, char** argv) {
  std::string simPath = argc > 1 ? argv[1] : std::string();
  if (simPath.empty()) {
    simPath = (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "sim" /
               "mainsguard-ups-sim").string();
  }
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path root = fs::temp_directory_path() / ("mg-protocol-bench-" + std::to_string(getpid()));
  fs::create_directories(root);

  std::vector<std::string> args{simPath, "--root", root.string(), "--port", "COM1", "--log",
                                (root / "sim.log").string(), "--reply-latency", "0", "--gap", "0"};
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);
  pid_t sim = -1;
  if (posix_spawn(&sim, simPath.c_str(), nullptr, nullptr, av.data(), environ) != 0) {
    std::fprintf(stderr, "protocol_bench: cannot start %s\n", simPath.c_str());
    return 1;
  }
  for (int i = 0; i < 50 && !fs::is_symlink(root / "ports" / "COM1"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  RealTimePump pump;
  mg::PosixSerialLink link(root.string(), pump);
  mg::frmMain w;
  mg::BatteryCatalogue catalogue;
  mg::UpsParameters params;
  mg::AppContext ctx;
  ctx.pump = &pump;
  ctx.serial = &link;
  ctx.main = &w;
  ctx.catalogue = &catalogue;
  ctx.upsParameters = &params;
  mg::SetFirmwareVersionSource(&w.txtFirmware_Version);
  w.cmbCOMPorts.AddItem("COM1");
  (void)w.cmbCOMPorts.SetListIndex(0);
  catalogue.BatteryTable[0] = {"bench", 500, 2880, -5, 45, 48, "12", "OFF", "150"};
  catalogue.NrOfEntries = 1;
  catalogue.DigitalInputKey = "OFF";
  catalogue.LifeTimeLed = "ON";
  w.cmbAccuType.AddItem("bench");
  (void)w.cmbAccuType.SetListIndex(0);
  w.chkTWL.SetValue(1);
  w.txtTWLMin.SetText("1");
  w.txtTWLSec.SetText("0");
  w.chkSDT.SetValue(1);
  w.txtSDTMin.SetText("5");
  w.txtSDTSec.SetText("0");
  w.txtLCS.SetText("800");
  w.optPowerFailLevel[0].SetValue(true);

  std::printf("%-26s %9s %9s %8s\n", "exchange", "wall ms", "floor ms", "over");

  // A first connection: probe "@#" (2 + 8 reply bytes, the second chance
  // included or not), read "#" (58), identity "@swrd" (39).
  std::vector<double> runs;
  bool ok = true;
  for (int r = 0; r < reps && ok; ++r) {
    mg::ResetProtocolState();
    w.txtFirmware_Version.SetText("");
    const double t0 = NowMsPrecise();
    ok = mg::ConnectUps(ctx, false);
    runs.push_back(NowMsPrecise() - t0);
  }
  if (!ok) {
    std::fprintf(stderr, "protocol_bench: no connection to the simulator\n");
  } else {
    Print("connection (first)", runs, Floor(2 + 1 + 5, (3 + 10) + (2 + 58) + (6 + 39)));
  }

  // Each command on its own; the version is known now, so the read is "#READ".
  for (std::int32_t code = 0; ok && code < mg::kUpsCommandCount; ++code) {
    mg::BuiltCommand cmd;
    if (code == mg::kCmdBootIdentity || !mg::BuildUpsCommand(ctx, code, cmd)) continue;
    const int chars = static_cast<int>(cmd.wire.size());
    const int bytes = chars + 1 + mg::ReplyBytes(cmd.replyKind);
    runs.clear();
    for (int r = 0; r < reps; ++r) {
      const double t0 = NowMsPrecise();
      if (!mg::SendUpsCommand(ctx, code, true)) {
        std::fprintf(stderr, "protocol_bench: %s got no reply\n", cmd.wire.c_str());
      }
      runs.push_back(NowMsPrecise() - t0);
    }
    Print(std::to_string(code) + " " + cmd.wire, runs, Floor(chars, bytes));
  }

  mg::DisconnectUps(ctx);
  mg::SetFirmwareVersionSource(nullptr);
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  fs::remove_all(root);
  return ok ? 0 : 1;
}
