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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/bench_common.h"
#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/write_configuration.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/version_gates.h"

namespace {

using mg::bench::PacingFloor;

double MeanMs(int runs, const std::function<void()>& fn) {
  double total = 0;
  for (int i = 0; i < runs; ++i) {
    const double ms = mg::bench::ElapsedMs(fn);
    if (std::getenv("MG_BENCH_DETAIL")) std::printf("  run %d: %.1f ms\n", i, ms);
    total += ms;
  }
  return total / runs;
}

void Report(const char* name, double meanMs, const PacingFloor& floor) {
  std::printf("%-28s %8.1f ms   floor %8.1f ms (%3d chars, %4d bytes)   %+5.1f %%\n", name, meanMs,
              floor.Ms(), floor.characters, floor.bytes, (meanMs / floor.Ms() - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  const mg::bench::BenchOptions options = mg::bench::ParseBenchOptions(argc, argv);
  const int runs = options.runs;
  const mg::TempRoot root("mg-config-bench");
  mg::ChildProcess sim;
  if (!mg::bench::StartSimulator(sim, "config_bench", options.simPath, root.Path(),
                                 {"--firmware", "02.07"})) {
    return 1;
  }

  mg::bench::BenchRig rig(root.Path().string());
  mg::frmMain& main = rig.main;
  mg::AppContext& ctx = rig.ctx;
  mg::BatteryCatalogue& catalogue = rig.catalogue;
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
    PacingFloor read;
    read.Add("@#", 10);  // the probe's answer comes in two parts: 2 and 8 bytes
    read.Add("@swrd", mg::ReplyBytes(ctx.link, mg::IdentityReply));
    read.Add("#READ", mg::ReplyBytes(ctx.link, mg::ReadReply));
    read.Add("#RHDM", mg::ReplyBytes(ctx.link, mg::ExtendedReadReply));
    bool ok = true;
    const double readMs = MeanMs(runs, [&] { ok = mg::ReadUpsConfiguration(ctx, false) && ok; });
    (void)main.cmbAccuType.SetListIndex(0);

    PacingFloor write = read;
    for (std::int32_t code : mg::WriteOrderForFirmware(ctx.link)) {
      mg::BuiltCommand c;
      if (mg::BuildUpsCommand(ctx, code, c)) write.Add(c.wire, mg::ReplyBytes(ctx.link, c.replyKind));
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
    if (!ok || !rig.dialogs.boxes.empty()) {
      std::fprintf(stderr, "config_bench: a read failed or a verification showed a message\n");
      status = 1;
    }
  }
  return status;
}
