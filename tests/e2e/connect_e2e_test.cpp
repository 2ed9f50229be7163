// The real program connects at start-up to the simulator program on a
// pseudo-terminal linked as COM1 under a fresh machine root, and shows the
// connected state (its status bar, printed with MAINSGUARD_VERBOSE).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string seen;  // everything read from its standard output so far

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
  // Reads until `what` has appeared or ms have passed.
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ConnectE2E, ProgramConnectsToTheSimulatorAtStartUp) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const fs::path root = fs::temp_directory_path() / ("mg-connect-e2e-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path simLog = root / "sim.log";

  Child sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH,
                        {"--root", root.string(), "--port", "COM1", "--log", simLog.string()}, {}));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  Child app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                        {"MAINSGUARD_ROOT=" + root.string(), "MAINSGUARD_VERBOSE=1",
                         "QT_QPA_PLATFORM=offscreen"}));
  // Probe, read and identity at 19200 baud with 30 ms per character take
  // about half a second; the program's start-up comes on top.
  EXPECT_TRUE(app.WaitFor("| picture 2 ", 15000)) << app.seen;
  EXPECT_EQ(app.Stop(), 0);
  // The orderly end closes the port and shows the disconnected state.
  EXPECT_NE(app.seen.rfind("| picture 1 "), std::string::npos);
  EXPECT_EQ(sim.Stop(), 0);

  const std::string log = ReadFile(simLog);
  const size_t probe = log.find("\"@#\"");
  const size_t read = log.find("\"#\"", probe == std::string::npos ? 0 : probe);
  const size_t identity = log.find("\"@swrd\"", read == std::string::npos ? 0 : read);
  EXPECT_NE(probe, std::string::npos) << log;
  EXPECT_NE(read, std::string::npos) << log;
  EXPECT_NE(identity, std::string::npos) << log;
  fs::remove_all(root);
}

}  // namespace
