// The monitor's journal on a port with modem lines (whose lines the
// simulated UPS drives): every state change one line in words, from the
// connection to the shutdown request, and nothing of the status bar.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/shutdown_linux.h"
#include "tests/ctl/ctl_rig.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

using CtlJournal = CtlRigTest;

TEST_F(CtlJournal, TheMonitorTellsEachStateChangeInWords) {
  machine.link.SetModemLines(true);
  StartSim();
  ASSERT_EQ(Run({"status"}).code, 0);  // the first run stores the first-run settings
  const fs::path program = temp.Path() / "before-shutdown.sh";
  std::ofstream(program) << "#!/bin/sh\nexit 3\n";
  chmod(program.c_str(), 0700);
  StoreCriticalAlarmSettings(temp.Path(), {{"chkShutDownAction", "1"}, {"txtExecuteProgramm", program.string()}});
  // The shutdown as a dry run with its record, and the program run for real.
  DryRunShutdown dryRun(root(), false);
  PosixProcesses processes;
  machine.shutdownBackend = &dryRun;
  machine.processes = &processes;

  using Line = sim::SimulatedUps::Line;
  const std::int64_t t0 = machine.pump.NowMs();
  machine.ups->ScheduleLine(t0 + 10000, Line::Cts, false);  // mains off
  machine.ups->ScheduleLine(t0 + 20000, Line::Cts, true);   // mains on
  machine.ups->ScheduleLine(t0 + 30000, Line::Cd, false);   // critical on
  machine.interruptsAtMs = {90000};
  const CtlRun monitor = Run({"monitor", "--nut-listen", "127.0.0.1:0"});
  EXPECT_EQ(monitor.code, 0) << monitor.err;
  const std::string& log = monitor.err;
  // Each address once, with the port it got.
  EXPECT_NE(log.find("to NUT clients on 127.0.0.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find(", port"), std::string::npos) << log;
  EXPECT_NE(log.find("warning: mains failed: the UPS runs on its battery\n"), std::string::npos) << log;
  EXPECT_NE(log.find("info: mains returned\n"), std::string::npos) << log;
  EXPECT_NE(log.find("dry run: the request was recorded in " + dryRun.RecordPath() + "\n"), std::string::npos)
      << log;
  EXPECT_TRUE(AllLogLines(log));
  // In the order they happened.
  std::size_t at = 0;
  for (const std::string& event :
       {std::string("connected to the UPS on COM1"), std::string("mains failed"), std::string("mains returned"),
        std::string("critical state of the UPS began"),
        std::string("shutdown countdown started: the computer shuts down at "),
        "the program before shutdown started: " + program.string(),
        std::string("the program before shutdown ended with status 3"),
        std::string("shutdown requested: shut down, asking programs to end (mode 2)"),
        std::string("monitoring ended")}) {
    const std::size_t found = log.find(event, at);
    EXPECT_NE(found, std::string::npos) << event << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  for (const char* internal : {"status:", "picture", "state:", "was lost"})
    EXPECT_EQ(log.find(internal), std::string::npos) << internal << "\n" << log;
}

}  // namespace
}  // namespace mg::test
