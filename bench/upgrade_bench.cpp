// How long a whole firmware upgrade (2048 blocks) takes against
// mainsguard-ups-sim on a pseudo-terminal, beside the floor that the line
// rate and the dialogue's own pauses set. Real time, real termios; run on
// demand:
//
//   upgrade_bench [--full-speed] [path/to/mainsguard-ups-sim] [runs]
//
// Runs default to 1 here (a paced run takes minutes). With --full-speed the
// simulator answers without the 19200-baud pace, which leaves the
// protocol's own cost: reply waits in 5 ms passes, the fixed pauses, system
// calls.
//
// Two floors are printed. The line floor is what a real 19200-baud line
// needs: every block (152 characters) out, then its echo and verdict (160)
// back, since the UPS answers a block once it has the whole of it; plus
// the paced commands and the pauses (2000 ms after "#upgr", 1000 ms before
// and after "@nwst#"). A pty carries the program's own bytes at once and
// paces only the simulator's answers, so the pty floor counts the answers
// alone; a run on a pty is measured against that one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_protocol.h"
#include "sim/lib/upgrade_image_file.h"

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 19200.0;  // 10 bits a byte
constexpr double kPausesMs = 2000 + 1000 + 1000;

struct Floors {
  double lineMs = 0;
  double ptyMs = 0;
  double fixedMs = 0;  // pacing and pauses alone: what remains at full speed
};

Floors UpgradeFloors() {
  const int blocks = mg::kBlockCount;
  const int out = blocks * mg::kBlockHexChars;
  // Echo and "sendit" (or "endeok") for each block, then the closing text.
  const int back = blocks * (mg::kBlockHexChars + 8) + 110;
  // The connection's "@#" and "#READ", then "#upgr", "@uprd#" and
  // "@nwst#": paced characters, a CR each, and their answers.
  const int pacedChars = 2 + 5 + 5 + 6 + 6;
  const int commandBytes = pacedChars + 5;
  const int commandAnswers = 10 + 116 + 7 + (6 + 8) + 6;
  Floors f;
  f.fixedMs = pacedChars * 30.0 + kPausesMs;
  f.ptyMs = (back + commandAnswers) * kByteMs + f.fixedMs;
  f.lineMs = f.ptyMs + (out + commandBytes) * kByteMs;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  bool fullSpeed = false;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full-speed") == 0) fullSpeed = true;
    else args.push_back(argv[i]);
  }
  mg::bench::BenchOptions options =
      mg::bench::ParseBenchOptions(static_cast<int>(args.size()), args.data());
  if (args.size() <= 2) options.runs = 1;

  const std::vector<std::uint8_t> file = mg::sim::ImageFileBytes();
  mg::UpgradeState image;
  if (mg::BuildFirmwareImage(file, image.FirmwareImage, image.ImageSum, image.UpgradeBlocks) !=
      mg::ImageReadStatus::Ok) {
    std::fprintf(stderr, "upgrade_bench: the bench image was refused\n");
    return 1;
  }

  std::vector<double> times;
  for (int run = 0; run < options.runs; ++run) {
    const mg::TempRoot root("mg-upgrade-bench");
    mg::ChildProcess sim;
    // The probe's answer comes in two parts that the program reads apart:
    // those keep the usual pause; the blocks' answers come without one.
    std::vector<std::string> simArgs{"--firmware", "02.00", "--upgrade-to", "02.07",
                                     "--gap", "30", "--block-gap", "0"};
    if (fullSpeed) simArgs.push_back("--full-speed");
    if (!mg::bench::StartSimulator(sim, "upgrade_bench", options.simPath, root.Path(), simArgs))
      return 1;
    mg::bench::BenchRig rig(root.Path().string());
    rig.ctx.hooks.readBatteryStatus = [](bool) { return 0; };
    rig.ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
    rig.ctx.hooks.refreshMainForm = [] {};
    rig.ctx.upgrade = image;
    // A first connection identifies the UPS; the upgrade's own connection
    // (timed, and in the floors) is then the probe and the read command.
    if (!mg::ConnectUps(rig.ctx, false)) {
      std::fprintf(stderr, "upgrade_bench: no connection to the simulator\n");
      return 1;
    }
    mg::UpgradeOutcome outcome = mg::UpgradeOutcome::NotConnected;
    const double ms = mg::bench::ElapsedMs([&] { outcome = mg::RunUpgradeProtocol(rig.ctx); });
    if (outcome != mg::UpgradeOutcome::Completed) {
      std::fprintf(stderr, "upgrade_bench: the upgrade did not complete (outcome %d)\n",
                   static_cast<int>(outcome));
      return 1;
    }
    if (std::getenv("MG_BENCH_DETAIL")) std::printf("  run %d: %.1f ms\n", run, ms);
    times.push_back(ms);
  }

  const Floors f = UpgradeFloors();
  const double median = mg::bench::Median(times);
  std::printf("firmware upgrade, 2048 blocks, %d run(s), simulator %s\n", options.runs,
              fullSpeed ? "at full speed" : "at the 19200-baud pace");
  std::printf("  measured    %9.1f ms (median)\n", median);
  if (fullSpeed) {
    const double fixedMs = f.fixedMs;
    std::printf("  fixed part  %9.1f ms (character pacing + pauses)\n", fixedMs);
    std::printf("  overhead    %9.2f ms per block (reply waits, system calls)\n",
                (median - fixedMs) / mg::kBlockCount);
  } else {
    std::printf("  pty floor   %9.1f ms (answers at 19200 baud + pacing + pauses)   %+6.1f %%\n",
                f.ptyMs, (median / f.ptyMs - 1.0) * 100.0);
    std::printf("  line floor  %9.1f ms (both ways at 19200 baud + pacing + pauses) %+6.1f %%\n",
                f.lineMs, (median / f.lineMs - 1.0) * 100.0);
  }
  return 0;
}
