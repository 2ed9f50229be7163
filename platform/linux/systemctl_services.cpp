/*
 * Runs the service manager's command-line client as a child process and turns what it prints into
 * state texts or error messages. Status and Request build the argument list and pass it to
 * RunBounded, which spawns the child, collects both output streams and enforces the time limit.
 * Status then picks two properties out of the text for StateText to map, while Start and Stop
 * differ only in the verb. An empty answer means success from Start and Stop, but an unknown state
 * from Status.
 */
#include "platform/linux/systemctl_services.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern char** environ;

namespace mg {

namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

// The monotonic clock does not jump when the system time is set, so a time limit keeps its length.
std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The value of "Name=value" in systemctl show's output; empty when absent.
std::string ShowValue(const std::string& out, std::string_view name) {
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::size_t end = out.find('\n', pos);
    const std::string_view line(out.data() + pos,
                                (end == std::string::npos ? out.size() : end) - pos);
    // The line must be longer than the name before the character after it is read. Requiring '='
    // there keeps "LoadState" from matching a longer property name that begins the same way.
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == '=') {
      return std::string(line.substr(name.size() + 1));
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return {};
}

}  // namespace

BoundedRun RunBounded(const std::vector<std::string>& argv, int timeLimitMs) {
  BoundedRun r;
  if (argv.empty()) return r;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 on 1 and
  // 2 lose the flag and stay open there.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return r;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return r;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  // posix_spawnp takes non-const char pointers, so cargs points into this copy, which must stay
  // unchanged until the call returns.
  std::vector<std::string> args(argv);
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, cargs[0], &fa, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent has to drop its write ends, or the reads below would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return r;
  }

  // One deadline covers both reading and reaping: of 5000 ms, 4000 spent reading leave 1000 for
  // the child to exit.
  const std::int64_t deadline = MonotonicMs() + timeLimitMs;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    const int n = poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data counts too: read then returns 0 and this end is closed. Its
      // descriptor becomes -1, which poll ignores.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        // Past the cap the bytes are still read but dropped, since a child facing a full pipe
        // would block and not finish.
        if (sinks[i]->size() < kMaxOutput) sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  if (!timedOut) {
    // Both pipes closed: the child has ended or is about to; still bounded.
    while (MonotonicMs() < deadline) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) {
        r.ran = true;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
      }
      // An error such as ECHILD means there is no child left to wait for, so the kill below is
      // skipped.
      if (w < 0 && errno != EINTR) return r;
      usleep(2000);
    }
  }
  // Reached when the deadline passes in either loop; the wait after the kill leaves no zombie
  // behind.
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return r;
}

SystemctlServiceManager::SystemctlServiceManager(std::string client, int timeLimitMs)
    : client_(std::move(client)), timeLimitMs_(timeLimitMs) {}

std::string SystemctlServiceManager::StateText(std::string_view loadState,
                                               std::string_view activeState) {
  // systemctl show reports a missing unit as inactive, so without this test it would read as
  // stopped.
  if (loadState != "loaded") return {};
  if (activeState == "active" || activeState == "reloading") return std::string(kServiceRunning);
  if (activeState == "activating") return std::string(kServiceStartPending);
  if (activeState == "deactivating") return std::string(kServiceStopPending);
  if (activeState == "inactive" || activeState == "failed") return std::string(kServiceStopped);
  return {};
}

std::string SystemctlServiceManager::Status(std::string_view, std::string_view service) {
  if (service.empty()) return {};
  const BoundedRun r = RunBounded({client_, "show", "--no-pager", "--property=LoadState",
                                   "--property=ActiveState", "--", std::string(service)},
                                  timeLimitMs_);
  if (!r.ran || r.exitCode != 0) return {};
  return StateText(ShowValue(r.out, "LoadState"), ShowValue(r.out, "ActiveState"));
}

std::string SystemctlServiceManager::Request(const char* verb, std::string_view service) {
  if (service.empty()) return "no service name";
  const BoundedRun r = RunBounded({client_, verb, "--no-block", "--no-ask-password", "--",
                                   std::string(service)},
                                  timeLimitMs_);
  if (r.ran && r.exitCode == 0) return {};
  // A client cut off after writing an error still has that line reported; "no answer" is for one
  // that stayed silent.
  if (!r.ran && r.err.empty()) {
    return client_ + " " + verb + " " + std::string(service) + ": no answer";
  }
  std::string why = FirstLine(r.err);
  if (why.empty()) why = client_ + " " + verb + " failed (exit " + std::to_string(r.exitCode) + ")";
  return why;
}

std::string SystemctlServiceManager::Start(std::string_view, std::string_view service) {
  return Request("start", service);
}

std::string SystemctlServiceManager::Stop(std::string_view, std::string_view service) {
  return Request("stop", service);
}

}  // namespace mg
