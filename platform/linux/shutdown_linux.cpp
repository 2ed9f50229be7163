/*
 * Turns a shutdown request into a command line and either runs it or only records it. Both
 * backends build the command through ShutdownCommandFor, so a dry run logs the words a real run
 * would have spawned. The real path spawns the child, polls for its exit until a deadline and
 * turns every failure into text in the outcome; ok is set only on exit status 0.
 * MakeShutdownBackend chooses the backend and tests for systemd once, so a backend keeps that
 * answer for its lifetime.
 */
#include "platform/linux/shutdown_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>

extern char** environ;

namespace mg {

namespace {

bool SystemdRuns() {
  struct stat st {};
  return ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Rfc3339Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  // %z gives +0100; RFC 3339 wants +01:00.
  std::string s = buf;
  // The colon goes before the last two characters: a 24-character stamp gets it at index 22. The
  // size test keeps the subtraction from wrapping if strftime gave nothing.
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

}  // namespace

std::vector<std::string> ShutdownCommandFor(int mode, const std::string& commandOverride,
                                            bool systemd) {
  std::vector<std::string> argv;
  if (!commandOverride.empty()) {
    std::istringstream words(commandOverride);
    for (std::string w; words >> w;) argv.push_back(w);
    // An override made only of blanks yields no words and falls through to the default command, so
    // argv is never empty and callers may use argv[0].
    if (!argv.empty()) return argv;
  }
  if (systemd) {
    argv = {"systemctl", "poweroff"};
    if (mode == kShutdownForced) argv.push_back("--force");
  } else {
    argv = {"shutdown", "-h", "now"};
  }
  return argv;
}

std::string JoinCommand(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) out += (out.empty() ? "" : " ") + a;
  return out;
}

ShutdownOutcome CommandShutdown::Request(int mode, const std::string& commandOverride) {
  const auto argv = ShutdownCommandFor(mode, commandOverride, systemd_);
  ShutdownOutcome out;
  out.command = JoinCommand(argv);
  std::vector<char*> args;
  // These pointers borrow the strings in argv, which must stay alive and unchanged until the spawn
  // returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as stdin the command cannot sit waiting for terminal input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so rc is read here and not errno.
  if (rc != 0) {
    out.error = std::string(std::strerror(rc)) + " (" + argv[0] + ")";
    return out;
  }
  // A command that does not answer in time is given up: the caller must
  // be able to tell the user instead of waiting for ever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_);
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs; that case and EINTR both go on to the deadline
    // test and another 20 ms sleep.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      out.error = std::strerror(errno);
      return out;
    }
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie stays behind.
      waitpid(pid, &status, 0);
      out.error = "no answer within " + std::to_string(waitMs_ / 1000) + " s";
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    out.ok = true;
  } else if (WIFEXITED(status)) {
    out.error = "exit status " + std::to_string(WEXITSTATUS(status));
  } else {
    out.error = "ended by signal " + std::to_string(WTERMSIG(status));
  }
  return out;
}

ShutdownOutcome DryRunShutdown::Request(int mode, const std::string& commandOverride) {
  ShutdownOutcome out;
  out.command = JoinCommand(ShutdownCommandFor(mode, commandOverride, systemd_));
  const std::string line =
      Rfc3339Now() + " mode=" + std::to_string(mode) + " command=" + out.command + "\n";
  const std::string path = RecordPath();
  // O_NOFOLLOW: a link planted in the record's place must not turn the
  // append into a write to a file of someone else's choosing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    out.error = std::string(std::strerror(errno)) + " (" + path + ")";
    return out;
  }
  // One write of the whole line: concurrent writers never interleave.
  const ssize_t n = ::write(fd, line.data(), line.size());
  // Saved at once because fsync and close may overwrite errno.
  const int err = errno;
  ::fsync(fd);
  ::close(fd);
  if (n != static_cast<ssize_t>(line.size())) {
    // A short write sets no errno, so it is reported as EIO.
    out.error = std::string(std::strerror(n < 0 ? err : EIO)) + " (" + path + ")";
    return out;
  }
  out.ok = true;
  return out;
}

std::unique_ptr<ShutdownBackend> MakeShutdownBackend(const std::string& machineRoot) {
  const char* mode = std::getenv("MAINSGUARD_SHUTDOWN");
  const bool systemd = SystemdRuns();
  // Only the exact text "dry-run" selects recording; an unset variable or another value gives the
  // backend that runs commands.
  if (mode && std::strcmp(mode, "dry-run") == 0) {
    return std::make_unique<DryRunShutdown>(machineRoot, systemd);
  }
  return std::make_unique<CommandShutdown>(systemd);
}

}  // namespace mg
