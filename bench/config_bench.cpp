// How long a full configuration read and a full write with its verifying
// read take against mainsguard-ups-sim on a pseudo-terminal, beside the
// floor that the protocol's pacing sets: 30 ms after every command
// character plus the line time of every byte both ways at 19200 baud
// (10 bits a byte). Real time, real termios; run on demand:
//
//   config_bench [path/to/mainsguard-ups-sim] [runs]
//
// Without a path (or with "") the simulator is taken from ../sim/ beside
// this program; MG_BENCH_DETAIL=1 also prints every run and the probe and
// identity exchanges alone. The simulator runs with no reply latency and
// no gap between answer parts, so what remains above the floor is the
// program's own overhead (reply waits in 5 ms passes, drain loops, system
// calls). A pty does not pace the program's own bytes at 19200 baud as a
// real line does, so a run can come in slightly under the floor (about
// 0.5 ms for each byte sent).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/ups_parameters.h"
#include "configuration/write_configuration.h"
#include "platform/fake/fake_dialogs.h"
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
using Clock = std::chrono::steady_clock;

// A pump on real time without an event loop: posted tasks run at the next
// ProcessEvents; timers are not needed here.
class RealPump : public mg::Pump {
 public:
  void ProcessEvents() override {
    std::deque<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      due.swap(posted_);
    }
    for (auto& fn : due) fn();
  }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  std::int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
  }
  void Post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  int StartTimer(int, std::function<void()>) override { return 0; }
  void StopTimer(int) override {}

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

// The floor of one exchange: command characters paced, every byte on the line.
struct Floor {
  int characters = 0;
  int bytes = 0;
  void Add(const std::string& command, int replyBytes) {
    characters += static_cast<int>(command.size());
    bytes += static_cast<int>(command.size()) + 1 + replyBytes;  // + CR
  }
  double Ms() const { return characters * 30.0 + bytes * 10.0 * 1000.0 / 19200.0; }
};

pid_t StartSimulator(const std::string& path, const std::vector<std::string>& args, int* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  *out = fds[0];
  return rc == 0 ? pid : -1;
}

// Waits until the simulator printed its device (one line).
bool WaitForLine(int fd, int ms) {
  std::string seen;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (seen.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

double MeanMs(int runs, const std::function<void()>& fn) {
  double total = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    fn();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (std::getenv("MG_BENCH_DETAIL")) std::printf("  run %d: %.1f ms\n", i, ms);
    total += ms;
  }
  return total / runs;
}

void Report(const char* name, double meanMs, const Floor& floor) {
  std::printf("%-28s %8.1f ms   floor %8.1f ms (%3d chars, %4d bytes)   %+5.1f %%\n", name, meanMs,
              floor.Ms(), floor.characters, floor.bytes, (meanMs / floor.Ms() - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string simPath = argc > 1 ? argv[1] : "";
  if (simPath.empty()) {
    simPath = (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "sim" /
               "mainsguard-ups-sim").string();
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path root = fs::temp_directory_path() / ("mg-config-bench-" + std::to_string(getpid()));
  fs::create_directories(root);

  int simOut = -1;
  const pid_t sim = StartSimulator(
      simPath, {"--root", root.string(), "--port", "COM1", "--firmware", "02.07",
                "--reply-latency", "0", "--gap", "0", "--log", (root / "sim.log").string()},
      &simOut);
  if (sim < 0 || !WaitForLine(simOut, 5000)) {
    std::fprintf(stderr, "config_bench: cannot start the simulator %s\n", simPath.c_str());
    return 1;
  }

  RealPump pump;
  mg::PosixSerialLink link(root.string(), pump);
  mg::frmMain main;
  mg::FakeDialogs dialogs;
  mg::BatteryCatalogue catalogue;
  mg::UpsParameters params;
  mg::AppContext ctx;
  ctx.pump = &pump;
  ctx.serial = &link;
  ctx.main = &main;
  ctx.dialogs = &dialogs;
  ctx.catalogue = &catalogue;
  ctx.upsParameters = &params;
  mg::SetFirmwareVersionSource(&main.txtFirmware_Version);
  main.cmbCOMPorts.AddItem("COM1");
  (void)main.cmbCOMPorts.SetListIndex(0);
  mg::BatteryType lead;
  lead.BatteryName = "lead";
  lead.LoadCurrentLow = 500;
  lead.LoadCurrentHigh = 3000;
  lead.ChargeTempHigh = 45;
  lead.ChangeBatteryAge = 48;
  lead.ChargeCountDown = lead.RemainCurrentLow = lead.RemainCurrentHigh = "OFF";
  catalogue.BatteryTable = {lead};
  catalogue.NrOfEntries = 1;
  main.cmbAccuType.AddItem("lead");

  int status = 0;
  if (!mg::ConnectUps(ctx, false)) {
    std::fprintf(stderr, "config_bench: no connection to the simulator\n");
    status = 1;
  } else {
    Floor read;
    read.Add("@#", 10);  // the probe's answer comes in two parts: 2 and 8 bytes
    read.Add("@swrd", mg::ReplyBytes(mg::IdentityReply));
    read.Add("#READ", mg::ReplyBytes(mg::ReadReply));
    read.Add("#RHDM", mg::ReplyBytes(mg::ExtendedReadReply));
    bool ok = true;
    const double readMs = MeanMs(runs, [&] { ok = mg::ReadUpsConfiguration(ctx, false) && ok; });
    (void)main.cmbAccuType.SetListIndex(0);

    Floor write = read;
    for (std::int32_t code : mg::WriteOrderForFirmware()) {
      mg::BuiltCommand c;
      if (mg::BuildUpsCommand(ctx, code, c)) write.Add(c.wire, mg::ReplyBytes(c.replyKind));
    }
    const double writeMs = MeanMs(runs, [&] {
      mg::WriteUpsConfiguration(ctx);
      ok = mg::ReadUpsConfiguration(ctx, true) && ok;
    });

    if (std::getenv("MG_BENCH_DETAIL")) {
      std::printf("probe %.1f ms\n", MeanMs(runs, [&] { mg::ProbeUps(ctx); }));
      std::printf("identity %.1f ms\n", MeanMs(runs, [&] { mg::ReadFirmwareIdentity(ctx, 0); }));
    }
    std::printf("firmware %s, %d runs each, simulator without reply latency\n",
                main.txtFirmware_Version.Text().c_str(), runs);
    Report("read configuration", readMs, read);
    Report("write + verifying read", writeMs, write);
    if (!ok || !dialogs.boxes.empty()) {
      std::fprintf(stderr, "config_bench: a read failed or a verification showed a message\n");
      status = 1;
    }
  }
  mg::DisconnectUps(ctx);
  mg::SetFirmwareVersionSource(nullptr);
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  close(simOut);
  fs::remove_all(root);
  return status;
}
