// Wall time of a connection (probe, read, identity) and of each command,
// against mainsguard-ups-sim at 19200-baud pace, first over a real
// pseudo-terminal, then over a network serial port (RFC 2217) on loopback,
// printed beside the floor that pacing and line rate set:
//   characters x 30 ms + bytes x 10 / 19200 s
// (bytes: the command, its CR and the reply bytes waited for).
//
// Usage: protocol_bench [path to mainsguard-ups-sim] [repetitions]
// Default: ../sim/mainsguard-ups-sim beside this program, 5 repetitions.
// The simulator runs with no reply latency and no pause inside its
// two-part answers, so what remains above the floor is the program's own.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "configuration/battery_catalogue.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/version_gates.h"

namespace {

void Print(const std::string& name, const std::vector<double>& runs, double floorMs) {
  const double m = mg::bench::Median(runs);
  std::printf("%-26s %9.1f %9.1f %+7.1f%%\n", name.c_str(), m, floorMs, (m / floorMs - 1) * 100);
}

// The table on one transport; false when the simulator did not come up or
// did not connect.
bool RunTable(const mg::bench::BenchOptions& options, bool network) {
  const int reps = options.runs;
  const mg::TempRoot root("mg-protocol-bench");
  mg::ChildProcess sim;
  std::vector<std::string> extra;
  if (network) extra = {"--listen", "127.0.0.1:0"};
  if (!mg::bench::StartSimulator(sim, "protocol_bench", options.simPath, root.Path(), extra)) return false;

  mg::bench::BenchRig rig(root.Path().string());
  mg::frmMain& w = rig.main;
  mg::AppContext& ctx = rig.ctx;
  mg::BatteryCatalogue& catalogue = rig.catalogue;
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

  std::printf("\n%s\n", network ? "over a network serial port (RFC 2217, loopback)"
                                : "over a pseudo-terminal");
  std::printf("%-26s %9s %9s %8s\n", "exchange", "wall ms", "floor ms", "over");

  // A first connection: probe "@#" (2 + 8 reply bytes, the second chance
  // included or not), read "#" (58), identity "@swrd" (39).
  std::vector<double> runs;
  bool ok = true;
  for (int r = 0; r < reps && ok; ++r) {
    // Every run is a first connection: it identifies the firmware again.
    ctx.link.connectedOnce = 0;
    w.txtFirmware_Version.SetText("");
    runs.push_back(mg::bench::ElapsedMs([&] { ok = mg::ConnectUps(ctx, false); }));
  }
  if (!ok) {
    std::fprintf(stderr, "protocol_bench: no connection to the simulator\n");
  } else {
    mg::bench::PacingFloor floor;
    floor.Add("@#", 10);
    floor.Add("#", 58);
    floor.Add("@swrd", 39);
    Print("connection (first)", runs, floor.Ms());
  }

  // Each command on its own; the version is known now, so the read is "#READ".
  for (std::int32_t code = 0; ok && code < mg::kUpsCommandCount; ++code) {
    mg::BuiltCommand cmd;
    if (code == mg::kCmdBootIdentity || !mg::BuildUpsCommand(ctx, code, cmd)) continue;
    // The probe is measured as the program makes it, answer and line end
    // taken: sent bare, its wait ends at 2 bytes and the rest of the answer
    // lands after the next command has cleared the buffer, where it meets
    // that command's reply wait before the UPS has even read the command.
    const bool probe = code == mg::kCmdProbe;
    mg::bench::PacingFloor floor;
    floor.Add(cmd.wire, probe ? 10 : mg::ReplyBytes(ctx.link, cmd.replyKind));
    runs.clear();
    for (int r = 0; r < reps; ++r) {
      runs.push_back(mg::bench::ElapsedMs([&] {
        const bool answered =
            probe ? mg::ProbeUps(ctx) != mg::kProbeNoAnswer : mg::SendUpsCommand(ctx, code, true);
        if (!answered) std::fprintf(stderr, "protocol_bench: %s got no reply\n", cmd.wire.c_str());
      }));
    }
    Print(std::to_string(code) + " " + cmd.wire, runs, floor.Ms());
  }

  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const mg::bench::BenchOptions options = mg::bench::ParseBenchOptions(argc, argv);
  const bool pty = RunTable(options, false);
  const bool network = RunTable(options, true);
  return pty && network ? 0 : 1;
}
