// The event history through the Session on virtual time against the
// simulator: a rehearsed outage and a shutdown leave their rows in order
// with their details, a battery fault is kept once, and a history that
// cannot be written costs one line on standard error, nothing else.
#include <gtest/gtest.h>

#include <fstream>

#include "monitoring/battery_status.h"
#include "monitoring/history_recorder.h"
#include "monitoring_fixture.h"
#include "platform/fake/memory_history.h"
#include "tests/e2e/child_process.h"

namespace mg::test {
namespace {

class HistoryRecording : public MonitoringTest {
 protected:
  void SetUp() override {
    MonitoringTest::SetUp();
    ctx.history = &front.history;
  }
  // "event|detail" of each row, with its time checked against the clock
  // at the step that caused it.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (const HistoryEvent& e : front.history.Rows()) out.push_back(e.event + "|" + e.detail);
    return out;
  }
  void Step(const std::function<void()>& drive) {
    times.push_back(pump.WallClockMs());
    drive();
    pump.RunFor(0);
  }
  std::vector<std::int64_t> times;
};

TEST_F(HistoryRecording, ARehearsedOutageLeavesEachChangeInOrderAtItsTime) {
  ctx.settings.MonitorSettings.CriticalAlarmTime = 2;  // minutes: no shutdown here
  Step([&] { ConnectToSim("02.07"); });
  Step([&] { ups->SetCts(false); });
  pump.RunFor(1500);
  Step([&] { ups->SetCd(false); });
  const std::int64_t shutdownAt = pump.WallClockMs() + ctx.monitor.criticalAlarmCountdown;
  pump.RunFor(1500);
  Step([&] { ups->SetCd(true); });
  pump.RunFor(1500);
  Step([&] { ups->SetCts(true); });
  const std::string port = main.cmbCOMPorts.Text();
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "connected|port " + port + ", firmware " + main.txtFirmware_Version.Text(),
                        "mains-failed|",
                        "critical-began|",
                        "countdown-started|shutdown at " + LocalTimeText(shutdownAt),
                        "critical-ended|",
                        "mains-returned|",
                    }));
  const std::vector<HistoryEvent>& rows = front.history.Rows();
  ASSERT_EQ(rows.size(), 6u);
  const std::int64_t at[] = {times[0], times[1], times[2], times[2], times[3], times[4]};
  // Each at the step that caused it (the evaluation that follows a line
  // change talks to the UPS for a moment).
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_GE(rows[i].timeMs, at[i]) << rows[i].event;
    EXPECT_LT(rows[i].timeMs, at[i] + 1000) << rows[i].event;
  }
  EXPECT_TRUE(shutdown.calls.empty());
}

TEST_F(HistoryRecording, TheShutdownAndTheProgramBeforeItAreOneRowEach) {
  const TempRoot dir("mg-history");
  const std::string program = (dir.Path() / "before-shutdown").string();
  std::ofstream(program) << "#!/bin/sh\n";
  ctx.settings.MonitorSettings.ShutDownAction = 1;
  ctx.settings.MonitorSettings.ExecuteProgram = program;
  processes.runMs[program] = 2500;
  shutdown.refuseWith = "not allowed";
  ConnectToSim();
  ups->SetCts(false);
  ups->SetCd(false);
  pump.RunFor(3 * 60 * 1000);
  ASSERT_EQ(shutdown.calls.size(), 1u);
  std::vector<std::string> tail;
  for (const std::string& row : Rows())
    if (row.rfind("program-run", 0) == 0 || row.rfind("shutdown-requested", 0) == 0) tail.push_back(row);
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "program-run|" + program + ": ended",
                      "shutdown-requested|plain (mode 2), command: fake-poweroff; refused: not allowed",
                  }));
}

TEST_F(HistoryRecording, ABatteryFaultIsKeptWhenItAppearsNotAtEachPoll) {
  sim::UpsConfig config;
  config.values["STAT"] = 1;
  StartSim(config);
  ASSERT_TRUE(ConnectUps(ctx, false));
  for (int i = 0; i < 3; ++i) ReadBatteryStatus(ctx, false);
  std::vector<std::string> battery;
  for (const std::string& row : Rows())
    if (row.rfind("battery-status", 0) == 0) battery.push_back(row);
  EXPECT_EQ(battery, std::vector<std::string>{"battery-status|" + S(708) + " " + S(709)});
}

TEST_F(HistoryRecording, AHistoryThatCannotBeWrittenDoesNotDisturbTheMonitoring) {
  ConnectToSim();
  front.history.failNext = true;
  testing::internal::CaptureStderr();
  ups->SetCts(false);
  pump.RunFor(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("mains-failed was not recorded"), std::string::npos) << err;
  // The notice comes as ever, and the next change is recorded.
  pump.RunFor(6000);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), S(703)), 1);
  ups->SetCts(true);
  pump.RunFor(0);
  EXPECT_EQ(Rows().back(), "mains-returned|");
  for (const std::string& row : Rows()) EXPECT_NE(row, "mains-failed|");
}

}  // namespace
}  // namespace mg::test
