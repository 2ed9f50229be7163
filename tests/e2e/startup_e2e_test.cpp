// The real program at start-up: immediate ends, the help on standard
// output without a display, a second instance, and an orderly SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace mg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch machine: its own machine root, temporary and runtime directory,
// the offscreen platform and no display.
class Machine {
 public:
  Machine() {
    char tmpl[] = "/tmp/mg_e2e_start_XXXXXX";
    base_ = mkdtemp(tmpl);
    for (const char* d : {"root", "tmp", "run"}) fs::create_directory(base_ + "/" + d);
    chmod((base_ + "/run").c_str(), 0700);
    // No UPS on this machine: every port names a device that is not there,
    // so a start never touches the host's own serial devices.
    fs::create_directory(base_ + "/root/ports");
    for (int n = 1; n <= 9; ++n) {
      fs::create_symlink("/nonexistent/mg-no-ups", base_ + "/root/ports/COM" + std::to_string(n));
    }
  }
  ~Machine() { fs::remove_all(base_); }
  std::string Dir(const char* d) const { return base_ + "/" + d; }

  std::vector<std::string> Env() const {
    std::vector<std::string> env = {
        "MAINSGUARD_ROOT=" + Dir("root"), "TMPDIR=" + Dir("tmp"), "XDG_RUNTIME_DIR=" + Dir("run"),
        "QT_QPA_PLATFORM=offscreen", "HOME=" + base_, "XDG_CONFIG_HOME=" + Dir("config"),
        "PATH=/usr/bin:/bin"};
    return env;
  }

 private:
  std::string base_;
};

// One run of the program; output goes to files so a long run cannot block.
class AppRun {
 public:
  AppRun(const Machine& m, std::vector<std::string> args, const std::string& tag) {
    out_ = m.Dir("tmp") + "/../" + tag + ".out";
    err_ = m.Dir("tmp") + "/../" + tag + ".err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {MG_APP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    std::vector<std::string> env = m.Env();
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    if (posix_spawn(&pid_, MG_APP_PATH, &fa, nullptr, av.data(), ev.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~AppRun() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }
  // The exit status once the program has ended within limit; none while it runs.
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(5ms);
    }
    return status_;
  }
  void Signal(int sig) { kill(pid_, sig); }
  std::string Out() const { return ReadAll(out_); }
  std::string Err() const { return ReadAll(err_); }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_, err_;
};

const char kHelpOnStdout[] =
    "mainsguard\n\n"
    "Syntax:    mainsguard  [ /? | /RUN | /DONOTHING]\n\n"
    "/?           Show this screen\n"
    "/RUN         Start this Software\n"
    "/DONOTHING   Don't start this Software\n";

TEST(StartupE2E, DoNothingEndsAtOnceAndSilently) {
  Machine m;
  std::ofstream(m.Dir("tmp") + "/~stale.tmp") << "x";
  for (const char* arg : {"/DONOTHING", "/donothing"}) {
    AppRun run(m, {arg}, "donothing");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitExit(5s), 0) << arg;
    EXPECT_EQ(run.Out(), "") << arg;
    EXPECT_EQ(run.Err(), "") << arg;
  }
  // Nothing was cleaned up or opened: the program never started.
  EXPECT_TRUE(fs::exists(m.Dir("tmp") + "/~stale.tmp"));
  EXPECT_FALSE(fs::exists(m.Dir("root") + "/registry.sqlite"));
}

// The help shows for /? and for a command line that is not understood;
// only /? is a success, so scripts can tell a mistyped option.
TEST(StartupE2E, HelpGoesToStandardOutputWithoutADisplay) {
  Machine m;
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {{{"/?"}, 0}, {{"/RUN", "/RUN"}, 2}, {{"/bogus"}, 2}};
  for (const auto& c : cases) {
    AppRun run(m, c.args, "help");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitExit(5s), c.exitCode) << c.args[0];
    EXPECT_EQ(run.Out(), kHelpOnStdout) << c.args[0];
  }
}

// The first start on a root directory the user made (mode 0755, no store
// yet) makes it private without a warning, and the log-in entry it writes
// starts the program on the same root again.
TEST(StartupE2E, FirstStartOnAFreshRootIsQuietAndTheLogInEntryKeepsTheRoot) {
  Machine m;
  chmod(m.Dir("root").c_str(), 0755);
  AppRun run(m, {}, "fresh");
  ASSERT_TRUE(run.Started());
  const std::string entry = m.Dir("config") + "/autostart/mainsguard.desktop";
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (ReadAll(entry).empty() && std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(run.WaitExit(0ms)) << run.Err();
    std::this_thread::sleep_for(10ms);
  }
  const std::string text = ReadAll(entry);
  EXPECT_NE(text.find("\nExec=env MAINSGUARD_ROOT=" + m.Dir("root") + " " + MG_APP_PATH + " /"),
            std::string::npos)
      << text;
  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitExit(5s), 0);
  struct stat st {};
  ASSERT_EQ(stat(m.Dir("root").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::string& said : {run.Out(), run.Err()}) {
    EXPECT_EQ(said.find("readable by other users"), std::string::npos) << said;
  }
}

TEST(StartupE2E, SecondInstanceEndsSilentlyAndTheFirstEndsOnSigterm) {
  Machine m;
  std::ofstream(m.Dir("tmp") + "/~stale.tmp") << "x";
  std::ofstream(m.Dir("tmp") + "/keep.tmp") << "x";
  AppRun first(m, {"/RUN"}, "first");
  ASSERT_TRUE(first.Started());
  // Running once it holds the lock and has cleaned the temporary files.
  const std::string lock = m.Dir("root") + "/instance-" + std::to_string(geteuid()) + ".lock";
  const auto until = std::chrono::steady_clock::now() + 5s;
  while ((ReadAll(lock).empty() || fs::exists(m.Dir("tmp") + "/~stale.tmp")) &&
         std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(first.WaitExit(0ms)) << first.Err();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(ReadAll(lock).empty());
  EXPECT_FALSE(fs::exists(m.Dir("tmp") + "/~stale.tmp"));
  EXPECT_TRUE(fs::exists(m.Dir("tmp") + "/keep.tmp"));

  for (const char* arg : {"/RUN", "/?"}) {
    AppRun second(m, {arg}, "second");
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitExit(3s), 0) << arg;
    EXPECT_EQ(second.Out(), "") << arg;
  }
  EXPECT_FALSE(first.WaitExit(0ms)) << "the first instance must be unaffected";

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitExit(3s), 0) << first.Err();
  // The lock went with it: a new instance runs.
  AppRun again(m, {"/RUN"}, "again");
  EXPECT_FALSE(again.WaitExit(1000ms));
  again.Signal(SIGINT);
  EXPECT_EQ(again.WaitExit(3s), 0);
}

}  // namespace
}  // namespace mg
