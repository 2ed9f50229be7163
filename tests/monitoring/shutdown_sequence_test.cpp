// The shutdown sequence: its order with a recording backend and scripted
// processes on virtual time, then SyncShell with real short scripts, and
// the Linux backends (dry run, and commands given as an override - never
// the real shutdown command).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "monitoring/shutdown_sequence.h"
#include "monitoring_fixture.h"
#include "platform/linux/process_posix.h"
#include "platform/linux/shutdown_linux.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/mg-shutdown-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }
  // A script with the given body, executable unless told otherwise.
  std::string Script(const std::string& name, const std::string& body, bool executable = true) {
    const std::string p = path_ + "/" + name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    chmod(p.c_str(), executable ? 0755 : 0644);
    return p;
  }

 private:
  std::string path_;
};

// Processes of a process group that are still alive (zombies waiting for
// their reaper do not count: they run nothing).
int LiveMembers(pid_t group) {
  int live = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') ++live;
  }
  return live;
}

class ShutdownSequence : public MonitoringTest {
 protected:
  void SetUp() override {
    MonitoringTest::SetUp();
    program = dir.Script("before-shutdown", "exit 0");
    ctx.settings.MonitorSettings.ShutDownAction = 1;
    ctx.settings.MonitorSettings.ExecuteProgram = program;
    // Every step leaves a trace with its virtual time.
    ctx.hooks.showMessageWindow = [this](Form& f) {
      trace.push_back(std::to_string(pump.NowMs()) + " msg " + static_cast<frmMsg&>(f).Tag);
    };
  }
  TempDir dir;
  std::string program;
  std::vector<std::string> trace;
};

TEST_F(ShutdownSequence, RunsProgramNoticeRecordPauseThenShutdownInOrder) {
  processes.runMs[program] = 2500;
  ctx.settings.MonitorSettings.ShutDownOption = 1;
  RunShutdownSequence(ctx);
  EXPECT_EQ(processes.started, std::vector<std::string>{program});
  EXPECT_TRUE(processes.terminated.empty());
  // The program ran 2.5 s (three one-second waits), then the notice...
  EXPECT_EQ(trace, std::vector<std::string>{"2500 msg " + S(702)});
  // ... the record, the three-second pause, the request.
  EXPECT_TRUE(std::regex_match(Stored("ups_last_shutdown"),
                               std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d Mode: 1)")));
  ASSERT_EQ(shutdown.calls.size(), 1u);
  EXPECT_EQ(shutdown.calls[0].mode, kShutdownPlain);
  EXPECT_EQ(pump.NowMs(), 2500 + 3000);
  EXPECT_TRUE(ctx.monitor.shutdownAccepted);
}

struct OptionCase {
  int option;
  int shutDownMode;  // gVar.ShutDownMode
  int enableNotifications;
  std::vector<int> modes;
  const char* recordEnd;  // "" when nothing is recorded
  bool notice;
};

TEST_F(ShutdownSequence, OptionAndModeChooseWhatHappensAfterTheProgram) {
  for (const OptionCase& c : std::vector<OptionCase>{
           {0, 0, 1, {}, "", false},
           {1, 0, 1, {kShutdownPlain}, " Mode: 1", true},
           {2, 0, 1, {kShutdownForced}, " Mode: 2", true},
           {2, 1, 1, {kShutdownPlain}, " Mode: 2", true},
           {2, 0, 0, {kShutdownForced}, " Mode: 2", false},
       }) {
    SCOPED_TRACE(std::to_string(c.option) + "/" + std::to_string(c.shutDownMode));
    ctx.monitor = {};
    registry = MemoryRegistry{};
    shutdown.calls.clear();
    processes.started.clear();
    trace.clear();
    ctx.settings.MonitorSettings.ShutDownOption = static_cast<std::int16_t>(c.option);
    ctx.settings.MonitorSettings.EnableNotifications = static_cast<std::int16_t>(c.enableNotifications);
    ctx.settings.gVar.ShutDownMode = c.shutDownMode;
    RunShutdownSequence(ctx);
    EXPECT_EQ(processes.started.size(), 1u);  // the program runs in every case
    std::vector<int> modes;
    for (const auto& call : shutdown.calls) modes.push_back(call.mode);
    EXPECT_EQ(modes, c.modes);
    const std::string record = Stored("ups_last_shutdown");
    if (*c.recordEnd) {
      EXPECT_TRUE(record.size() > 8 && record.ends_with(c.recordEnd)) << record;
    } else {
      EXPECT_EQ(record, std::string(kNotFound));
    }
    EXPECT_EQ(trace.size(), c.notice ? 1u : 0u);
  }
}

TEST_F(ShutdownSequence, ProgramIsSkippedWhenItIsNoFile) {
  for (const std::string& path : {dir.Path(), dir.Path() + "/missing", std::string()}) {
    SCOPED_TRACE(path);
    ctx.monitor = {};
    processes.started.clear();
    ctx.settings.MonitorSettings.ExecuteProgram = path;
    RunShutdownSequence(ctx);
    EXPECT_TRUE(processes.started.empty());
    EXPECT_FALSE(shutdown.calls.empty());
  }
}

TEST_F(ShutdownSequence, HangingProgramIsEndedAfterItsTimeAndTheSequenceGoesOn) {
  processes.runMs[program] = 10 * 60 * 1000;
  processes.ignoresTerm[program] = true;
  ctx.settings.MonitorSettings.ShutDownOption = 1;
  RunShutdownSequence(ctx);
  EXPECT_EQ(processes.terminated, std::vector<std::string>{program});
  // 31 one-second waits, one more second for SIGKILL, then the notice.
  EXPECT_EQ(trace, std::vector<std::string>{"32000 msg " + S(702)});
  EXPECT_EQ(shutdown.calls.size(), 1u);
}

TEST_F(ShutdownSequence, RefusedShutdownIsShownAndCanBeTriedAgain) {
  shutdown.refuseWith = "Access denied";
  SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, "gVar.ShutdownCommand", kRegSz,
                    StoreValue{std::string("/usr/local/sbin/halt-now")});
  RunShutdownSequence(ctx);
  ASSERT_EQ(shutdown.calls.size(), 1u);
  EXPECT_EQ(shutdown.calls[0].commandOverride, "/usr/local/sbin/halt-now");
  EXPECT_EQ(trace.back().substr(trace.back().find("msg ") + 4), S(2100) + " Access denied");
  EXPECT_FALSE(ctx.monitor.shutdownAccepted);
  shutdown.refuseWith.clear();
  RunShutdownSequence(ctx);
  EXPECT_EQ(shutdown.calls.size(), 2u);
  EXPECT_TRUE(ctx.monitor.shutdownAccepted);
}

// Real processes: SyncShell over posix_spawn. Each case lasts at most about
// two seconds of real time (time limit 0: terminated after the first wait).
TEST_F(ShutdownSequence, SyncShellWithRealScripts) {
  PosixProcesses real;
  ctx.processes = &real;
  using Clock = std::chrono::steady_clock;
  auto elapsedMs = [](Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  };
  const std::string marker = dir.Path() + "/ran";
  const std::string quick = dir.Script("quick", "echo ok > " + marker);
  const std::string sleeper = dir.Script("sleeper", "exec sleep 30");
  const std::string pidFile = dir.Path() + "/stubborn.pid";
  const std::string stubborn =
      dir.Script("stubborn", "echo $$ > " + pidFile + "\ntrap '' TERM\nwhile :; do sleep 0.05; done");
  const std::string notExecutable = dir.Script("plain", "exit 0", false);

  auto t0 = Clock::now();
  EXPECT_TRUE(SyncShell(ctx, quick, 30000));
  EXPECT_LT(elapsedMs(t0), 900);  // returned after the first wait ended early
  EXPECT_TRUE(fs::exists(marker));

  t0 = Clock::now();
  EXPECT_TRUE(SyncShell(ctx, sleeper, 0));
  EXPECT_GE(elapsedMs(t0), 1000);
  EXPECT_LT(elapsedMs(t0), 1900);  // SIGTERM ended it at once

  t0 = Clock::now();
  EXPECT_TRUE(SyncShell(ctx, stubborn, 0));
  EXPECT_GE(elapsedMs(t0), 2000);  // SIGKILL one second after SIGTERM
  // Nothing of its process group is left (its sleeps included).
  pid_t group = 0;
  std::ifstream(pidFile) >> group;
  ASSERT_GT(group, 0);
  // A killed process is gone once the kernel has scheduled its death.
  for (int i = 0; i < 50 && LiveMembers(group) != 0; ++i) usleep(10000);
  EXPECT_EQ(LiveMembers(group), 0);

  EXPECT_FALSE(SyncShell(ctx, notExecutable, 1000));
  EXPECT_FALSE(SyncShell(ctx, dir.Path(), 1000));
}

TEST(ShutdownBackends, DryRunAppendsOneRecordPerRequest) {
  TempDir dir;
  DryRunShutdown backend(dir.Path(), true);
  EXPECT_TRUE(backend.Request(kShutdownPlain, "").ok);
  const ShutdownOutcome forced = backend.Request(kShutdownForced, "");
  EXPECT_TRUE(forced.ok);
  EXPECT_EQ(forced.command, "systemctl poweroff --force");
  std::ifstream in(dir.Path() + "/shutdown-requests.log");
  std::string first, second, extra;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, extra));
  const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)";
  EXPECT_TRUE(std::regex_match(first, std::regex(stamp + " mode=2 command=systemctl poweroff")))
      << first;
  EXPECT_TRUE(std::regex_match(second, std::regex(stamp + " mode=3 command=systemctl poweroff --force")))
      << second;

  DryRunShutdown nowhere(dir.Path() + "/missing/dir", false);
  const ShutdownOutcome failed = nowhere.Request(kShutdownPlain, "");
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.error.find("missing/dir"), std::string::npos);
  EXPECT_EQ(failed.command, "shutdown -h now");

  // A link planted in the record's place is not followed: the request
  // fails and says so, and the link's target stays as it was.
  TempDir planted;
  const std::string target = planted.Path() + "/target";
  std::ofstream(target) << "untouched\n";
  ASSERT_EQ(symlink(target.c_str(), (planted.Path() + "/shutdown-requests.log").c_str()), 0);
  const ShutdownOutcome refused = DryRunShutdown(planted.Path(), true).Request(kShutdownPlain, "");
  EXPECT_FALSE(refused.ok);
  std::ifstream kept(target);
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "untouched");
}

TEST(ShutdownBackends, CommandsAreChosenByModeAndOverride) {
  EXPECT_EQ(JoinCommand(ShutdownCommandFor(2, "", true)), "systemctl poweroff");
  EXPECT_EQ(JoinCommand(ShutdownCommandFor(3, "", true)), "systemctl poweroff --force");
  EXPECT_EQ(JoinCommand(ShutdownCommandFor(3, "", false)), "shutdown -h now");
  EXPECT_EQ(JoinCommand(ShutdownCommandFor(3, "  /sbin/halt  -p ", true)), "/sbin/halt -p");
}

// Only harmless override commands are run here.
TEST(ShutdownBackends, FailingOrHangingCommandsAreReportedWithinTheirTime) {
  CommandShutdown backend(false, 300);
  EXPECT_TRUE(backend.Request(kShutdownPlain, "true").ok);
  const ShutdownOutcome refused = backend.Request(kShutdownPlain, "false");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "exit status 1");
  const ShutdownOutcome missing = backend.Request(kShutdownPlain, "/nonexistent/poweroff");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("/nonexistent/poweroff"), std::string::npos);
  const auto t0 = std::chrono::steady_clock::now();
  const ShutdownOutcome hung = backend.Request(kShutdownPlain, "sleep 30");
  EXPECT_FALSE(hung.ok);
  EXPECT_NE(hung.error.find("no answer"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

}  // namespace
}  // namespace mg::test
