// Time from a line change at the device to the evaluation having armed its
// countdown, over the in-process loopback link with the simulated UPS:
//   CTS low -> timFirstNotification enabled (no UPS exchange on this path)
//   CD low  -> timCriticalAlarm enabled (the evaluation reconnects and
//              reads the battery status first)
// Median and 99th percentile of the program's own time (wall clock) over
// 1000 changes of each line; for CD also the time the UPS exchange takes on
// the line at 19200 baud (virtual time, the same on a real port), which
// the wall figure does not contain. The termios event path (TIOCMIWAIT)
// needs hardware lines and is not measured here.
//
// CD edge -> countdown start: where the critical alarm's countdown starts,
// seen from the CD edge. A 0-minute alarm acts on its third tick, 3000 ms
// after its start; the figure is (moment it acted - 3000 ms) - moment CD
// fell, with no shutdown configured so the sequence ends at once. The
// countdown counts from the edge, so the reconnect and the battery status
// before the arming do not show here.
//
// Usage: line_bench [changes]              (default 1000, virtual time)
//        line_bench --network [changes]    (default 100; 20 countdowns)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_common.h"
#include "monitoring/line_monitor.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "platform/strings_table.h"
#include "protocol/connection.h"
#include "settings/settings_records.h"
#include "shell/frm_main.h"
#include "sim/lib/simulated_ups.h"
#include "tests/fake_front_end.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

void Print(const char* name, const std::vector<double>& v, const char* unit) {
  std::printf("%-40s median %9.3f %s   p99 %9.3f %s\n", name, Percentile(v, 0.5), unit,
              Percentile(v, 0.99), unit);
}

// Turns the real event loop until done() or limitMs of wall time passed.
bool TurnUntil(mg::Pump& pump, const std::function<bool()>& done, int limitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (Clock::now() > until) return false;
    pump.ProcessEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

int NetworkPath(int changes) {
  const auto self = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string simPath = (self / "sim" / "mainsguard-ups-sim").string();
  char pattern[] = "/tmp/mg-line-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) return 1;
  const std::filesystem::path root = dir;
  int status = 1;
  {
    mg::ChildProcess sim;
    sim.PipeInput();
    if (!mg::bench::StartSimulator(sim, "line_bench", simPath, root,
                                   {"--listen", "127.0.0.1:0", "--reply-latency", "0"})) {
      std::filesystem::remove_all(root);
      return 1;
    }
    mg::bench::BenchRig rig(root.string());
    if (!mg::ConnectUps(rig.ctx, false)) {
      std::fprintf(stderr, "line_bench: the simulator did not answer over the network\n");
    } else {
      mg::SettingsState& settings = rig.ctx.settings;
      settings.upsMonitoring = true;
      settings.MonitorSettings.EnableNotifications = 1;
      settings.MonitorSettings.FirstFailureTime = 5;
      settings.MonitorSettings.EnableCriticalAlarm = 1;
      settings.MonitorSettings.CriticalAlarmTime = 1;
      auto& first = rig.main.timFirstNotification;
      auto& critical = rig.main.timCriticalAlarm;
      std::vector<double> ctsMs, cdMs;
      bool ok = true;
      auto measure = [&](const char* command, auto& timer, std::vector<double>& out) {
        const auto t0 = Clock::now();
        sim.Send(command);
        if (!TurnUntil(rig.pump, [&] { return timer.TimerEnabled(); }, 10000)) return false;
        out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        return true;
      };
      for (int i = 0; i < changes && ok; ++i) {
        ok = measure("mains off\n", first, ctsMs) &&
             (sim.Send("mains on\n"), TurnUntil(rig.pump, [&] { return !first.TimerEnabled(); }, 10000)) &&
             measure("critical on\n", critical, cdMs) &&
             (sim.Send("critical off\n"),
              TurnUntil(rig.pump, [&] { return !critical.TimerEnabled(); }, 10000));
      }
      // Whole countdowns of a 0-minute alarm: three seconds each.
      settings.MonitorSettings.CriticalAlarmTime = 0;
      settings.MonitorSettings.ShutDownOption = 0;
      std::vector<double> startMs;
      for (int i = 0; i < std::min(changes, 20) && ok; ++i) {
        const auto t0 = Clock::now();
        sim.Send("critical on\n");
        ok = TurnUntil(rig.pump, [&] { return critical.TimerEnabled(); }, 10000) &&
             TurnUntil(rig.pump, [&] { return !critical.TimerEnabled(); }, 10000);
        startMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count() - 3000);
        sim.Send("critical off\n");
        ok = ok && TurnUntil(rig.pump, [&] { return rig.main.Enabled(); }, 10000);
      }
      if (!ok) {
        std::fprintf(stderr, "line_bench: a line change did not arm its countdown within 10 s\n");
      } else {
        std::printf("line changes: %d of each line, network serial port on loopback\n", changes);
        Print("CTS low -> notice armed (wall)", ctsMs, "ms");
        Print("CD low -> alarm armed (wall)", cdMs, "ms");
        Print("CD edge -> countdown start (wall)", startMs, "ms");
        status = 0;
      }
    }
  }
  std::filesystem::remove_all(root);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--network") {
    return NetworkPath(argc > 2 ? std::max(1, std::atoi(argv[2])) : 100);
  }
  const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  mg::VirtualPump pump;
  mg::LoopbackSerial link(pump);
  mg::MemoryLanguageStrings strings;
  strings.SetFile("/prog/lang/english.lang", "705 = critical\n");
  mg::test::FakeFrontEnd front;
  front.system.programDirectory = "/prog";
  mg::Session session(front.Platform(pump, link, strings));
  mg::frmMain& main = session.MainWindow();
  mg::AppContext& ctx = session.Context();
  main.cmbCOMPorts.AddItem("COM1");
  (void)main.cmbCOMPorts.SetListIndex(0);
  mg::sim::SimulatedUps ups(pump, link);
  if (!mg::ConnectUps(ctx, false)) {
    std::fprintf(stderr, "line_bench: the simulated UPS did not answer\n");
    return 1;
  }
  mg::SettingsState& settings = ctx.settings;
  settings.upsMonitoring = true;
  settings.MonitorSettings.EnableNotifications = 1;
  settings.MonitorSettings.FirstFailureTime = 5;
  settings.MonitorSettings.EnableCriticalAlarm = 1;
  settings.MonitorSettings.CriticalAlarmTime = 1;

  std::vector<double> ctsUs, cdUs, cdLineMs;
  for (int i = 0; i < changes; ++i) {
    auto t0 = Clock::now();
    ups.SetCts(false);
    pump.RunUntil([&] { return main.timFirstNotification.TimerEnabled(); }, 10000);
    ctsUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    ups.SetCts(true);
    pump.RunFor(0);

    const std::int64_t v0 = pump.NowMs();
    t0 = Clock::now();
    ups.SetCd(false);
    pump.RunUntil([&] { return main.timCriticalAlarm.TimerEnabled(); }, 10000);
    cdUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    cdLineMs.push_back(static_cast<double>(pump.NowMs() - v0));
    ups.SetCd(true);
    pump.RunUntil([&] { return !main.timCriticalAlarm.TimerEnabled(); }, 10000);
  }
  // Whole countdowns of a 0-minute alarm, on virtual time.
  settings.MonitorSettings.CriticalAlarmTime = 0;
  settings.MonitorSettings.ShutDownOption = 0;
  std::vector<double> startLineMs;
  for (int i = 0; i < changes; ++i) {
    const std::int64_t v0 = pump.NowMs();
    ups.SetCd(false);
    pump.RunUntil([&] { return main.timCriticalAlarm.TimerEnabled(); }, 10000);
    pump.RunUntil([&] { return !main.timCriticalAlarm.TimerEnabled(); }, 10000);
    startLineMs.push_back(static_cast<double>(pump.NowMs() - 3000 - v0));
    ups.SetCd(true);
    pump.RunUntil([&] { return main.Enabled(); }, 10000);
  }
  std::printf("line changes: %d of each line, in-process loopback\n", changes);
  Print("CTS low -> notice armed (wall)", ctsUs, "us");
  Print("CD low -> alarm armed (wall)", cdUs, "us");
  Print("CD low -> alarm armed (line time)", cdLineMs, "ms");
  Print("CD edge -> countdown start (line time)", startLineMs, "ms");
  return 0;
}
