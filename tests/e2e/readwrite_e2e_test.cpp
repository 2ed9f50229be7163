// The real program reads the configuration of the simulator program on a
// pseudo-terminal when its window first becomes active, and the battery
// values it read land in the machine's settings store.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"

extern char** environ;

namespace mg {
namespace {

namespace fs = std::filesystem;

// A child process whose standard output is read through a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string seen;

  bool Start(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out = fds[0];
    return rc == 0;
  }
  bool WaitFor(const std::string& what, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (seen.find(what) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[512];
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  int Stop() {
    if (pid < 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Child() {
    if (pid > 0) Stop();
    if (out >= 0) close(out);
  }
};

TEST(ReadWriteE2E, ProgramReadsTheSimulatorsConfigurationIntoTheStore) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const fs::path root = fs::temp_directory_path() / ("mg-readwrite-e2e-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);

  Child sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH,
                        {"--root", root.string(), "--port", "COM1", "--firmware", "02.07",
                         "--set", "CTL=-5", "--set", "TMP=31", "--set", "CCD=12", "--set",
                         "RCH=200", "--log", (root / "sim.log").string()},
                        {}));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  Child app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                        {"MAINSGUARD_ROOT=" + root.string(), "MAINSGUARD_VERBOSE=1",
                         "QT_QPA_PLATFORM=offscreen"}));
  // The start-up connection, then the first activation's connection and
  // the read (probe, identity, two read commands): a few seconds at 30 ms
  // per character. "#RHDM" is the last command of the read.
  const bool read = app.WaitFor("picture 2", 15000);
  EXPECT_TRUE(read) << app.seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool mirrored = false;
  while (read && !mirrored && std::chrono::steady_clock::now() < end) {
    SqliteRegistry store(root.string());
    mirrored = ReadRegistryValue(store, kHkeyLocalMachine, kConfigurationKey,
                                 "upsResetBatteryStatus") != kNotFound;
    if (!mirrored) usleep(100000);
  }
  EXPECT_TRUE(mirrored) << app.seen;
  EXPECT_EQ(app.Stop(), 0);
  EXPECT_EQ(sim.Stop(), 0);

  SqliteRegistry store(root.string());
  auto value = [&](const char* name) {
    return ReadRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, name);
  };
  EXPECT_EQ(value("upsFirmware"), "USV 02.07");
  EXPECT_EQ(value("upsBatteryCTL"), "-5");
  EXPECT_EQ(value("upsBatteryTemp"), "31");
  EXPECT_EQ(value("upsChargeCountDown"), "12");
  EXPECT_EQ(value("upsRemainCurrentHigh"), "200");
  fs::remove_all(root);
}

}  // namespace
}  // namespace mg
