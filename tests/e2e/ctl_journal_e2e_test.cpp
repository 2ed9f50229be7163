// The monitor's journal over a network serial port (whose lines the
// simulator drives): every state change one line in words, from the
// connection to the shutdown request, and nothing of the status bar.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/ctl_fixture.h"
#include "tests/e2e/stored_settings.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

using CtlJournalE2E = CtlE2ETest;

TEST_F(CtlJournalE2E, TheMonitorTellsEachStateChangeInWords) {
  StartNetworkSim();
  ASSERT_EQ(Run({"status"}).code, 0);  // the first run stores the first-run settings
  const fs::path program = temp.Path() / "before-shutdown.sh";
  std::ofstream(program) << "#!/bin/sh\nexit 3\n";
  chmod(program.c_str(), 0700);
  StoreCriticalAlarmSettings(temp.Path(), {{"chkShutDownAction", "1"}, {"txtExecuteProgramm", program.string()}});

  ChildProcess monitor;
  StartCtl(monitor, {"monitor", "--nut-listen", "127.0.0.1:0"}, {"MAINSGUARD_SHUTDOWN=dry-run"});
  ASSERT_TRUE(monitor.WaitForErr("connected to the UPS on COM1 (firmware USV 02.07)", 20000)) << monitor.SeenErr();
  // Each address once, with the port it got.
  ASSERT_TRUE(monitor.WaitForErr("to NUT clients on 127.0.0.1:", 5000)) << monitor.SeenErr();
  EXPECT_EQ(monitor.SeenErr().find(", port"), std::string::npos) << monitor.SeenErr();

  ASSERT_TRUE(Say("mains off"));
  ASSERT_TRUE(monitor.WaitForErr("warning: mains failed: the UPS runs on its battery\n", 10000)) << monitor.SeenErr();
  ASSERT_TRUE(Say("mains on"));
  ASSERT_TRUE(monitor.WaitForErr("info: mains returned\n", 10000)) << monitor.SeenErr();
  ASSERT_TRUE(Say("critical on"));
  const std::string record = (temp.Path() / "shutdown-requests.log").string();
  ASSERT_TRUE(monitor.WaitForErr("dry run: the request was recorded in " + record + "\n", 20000))
      << monitor.SeenErr();

  monitor.Signal(SIGTERM);
  EXPECT_EQ(monitor.Wait(20000), 0) << monitor.SeenErr();
  const std::string& log = monitor.SeenErr();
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
}  // namespace mg
