// Time from a line change at the device to the evaluation having armed its
// countdown, over the in-process loopback link with the simulated UPS:
//   CTS low -> timFirstNotification enabled (no UPS exchange on this path)
//   CD low  -> timCriticalAlarm enabled (the evaluation reconnects and
//              reads the battery status first)
// Median and 99th percentile of the program's own time (wall clock) over
// 1000 changes of each line; for CD also the time the UPS exchange takes on
// the line at 19200 baud (virtual time, the same on a real port), which
// the wall figure does not contain. The termios event path (TIOCMIWAIT)
// and the network serial path need hardware lines and are not measured
// here.
//
// Usage: line_bench [changes]   (default 1000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "monitoring/attach_monitoring.h"
#include "monitoring/line_monitor.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_monitoring.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/memory_registry.h"
#include "platform/fake/virtual_pump.h"
#include "platform/strings_table.h"
#include "protocol/connection.h"
#include "protocol/version_gates.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "sim/lib/simulated_ups.h"
#include "support/language.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

void Print(const char* name, const std::vector<double>& v, const char* unit) {
  std::printf("%-34s median %9.3f %s   p99 %9.3f %s\n", name, Percentile(v, 0.5), unit,
              Percentile(v, 0.99), unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  mg::VirtualPump pump;
  mg::LoopbackSerial link(pump);
  mg::frmMain main;
  mg::FakeDialogs dialogs;
  mg::MemoryRegistry registry;
  mg::FakeShutdown shutdown;
  mg::FakeProcesses processes(&pump);
  mg::MemoryLanguageStrings strings;
  strings.SetFile("/prog/lang/english.lang", "705 = critical\n");
  mg::SetLanguageSource(&strings, "/prog");
  mg::SetFirmwareVersionSource(&main.txtFirmware_Version);
  mg::AppContext ctx;
  ctx.pump = &pump;
  ctx.serial = &link;
  ctx.main = &main;
  ctx.dialogs = &dialogs;
  ctx.registry = &registry;
  ctx.shutdown = &shutdown;
  ctx.processes = &processes;
  ctx.hooks.serviceWasRunning = [] { return false; };
  ctx.hooks.showMessageWindow = [](mg::Form&) {};
  ctx.hooks.upsStatusChanged = [] {};
  main.cmbCOMPorts.AddItem("COM1");
  (void)main.cmbCOMPorts.SetListIndex(0);
  main.MSComm1.Bind(&link);
  main.BindTimers(&pump);
  mg::AttachMonitoring(ctx);
  mg::sim::SimulatedUps ups(pump, link);
  if (!mg::ConnectUps(ctx, false)) {
    std::fprintf(stderr, "line_bench: the simulated UPS did not answer\n");
    return 1;
  }
  mg::g_upsMonitoring = true;
  mg::MonitorSettings.EnableNotifications = 1;
  mg::MonitorSettings.FirstFailureTime = 5;
  mg::MonitorSettings.EnableCriticalAlarm = 1;
  mg::MonitorSettings.CriticalAlarmTime = 1;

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
  std::printf("line changes: %d of each line, in-process loopback\n", changes);
  Print("CTS low -> notice armed (wall)", ctsUs, "us");
  Print("CD low -> alarm armed (wall)", cdUs, "us");
  Print("CD low -> alarm armed (line time)", cdLineMs, "ms");
  mg::SetFirmwareVersionSource(nullptr);
  mg::SetLanguageSource(nullptr, "");
  return 0;
}
