/*
 * Starts programs as child processes and follows each by its pid, which doubles as the handle
 * callers hold. Start enters the pid in running_; WaitEnded, Terminate, Release and the destructor
 * then learn of its end through Reaped, which files the wait status in statuses_ for WaitStatus
 * and HowEnded. The status has to be read before Release, which erases it. The maps have no lock,
 * so calls must not overlap.
 */
#include "platform/linux/process_posix.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace mg {

namespace {
constexpr int kPollMs = 10;
constexpr int kTermGraceMs = 1000;
}  // namespace

PosixProcesses::~PosixProcesses() {
  // Nothing started here is left as a zombie; programs still running keep
  // running (they were the user's to start).
  for (auto& [pid, running] : running_) {
    if (running) Reaped(pid);
  }
}

std::int64_t PosixProcesses::Start(const std::string& path, std::string* error) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child's own pid its group id, which is why Terminate can signal -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  // The child starts with no signal blocked and the default action for the
  // ones it must be able to receive, whatever this program set up.
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so rc and not errno goes to strerror.
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (error) *error = std::string(std::strerror(rc)) + " (" + path + ")";
    return 0;
  }
  running_[pid] = true;
  return pid;
}

bool PosixProcesses::Reaped(pid_t pid) {
  auto it = running_.find(pid);
  // An unknown pid counts as ended, so Terminate never signals for handle 0, where kill(-0) would
  // hit our own group.
  if (it == running_.end() || !it->second) return true;
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  // ECHILD means there is no such child left to wait for; it is marked ended, but without a
  // status.
  if (r == pid || (r < 0 && errno == ECHILD)) {
    it->second = false;
    if (r == pid) statuses_[pid] = status;
    return true;
  }
  return false;
}

bool PosixProcesses::WaitEnded(std::int64_t handle, int ms) {
  const pid_t pid = static_cast<pid_t>(handle);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Checked before the deadline, so ms = 0 still polls once; ms = 25 checks at about 0, 10, 20
    // and 30 ms.
    if (Reaped(pid)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

void PosixProcesses::Terminate(std::int64_t handle) {
  const pid_t pid = static_cast<pid_t>(handle);
  if (Reaped(pid)) return;
  kill(-pid, SIGTERM);
  if (WaitEnded(handle, kTermGraceMs)) {
    kill(-pid, SIGKILL);  // what the program left behind in its group
    return;
  }
  kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);  // SIGKILL cannot be refused: this returns
  running_[pid] = false;
}

bool PosixProcesses::WaitStatus(std::int64_t handle, int* status) const {
  const auto it = statuses_.find(static_cast<pid_t>(handle));
  if (it == statuses_.end()) return false;
  *status = it->second;
  return true;
}

ProcessEnd PosixProcesses::HowEnded(std::int64_t handle) const {
  int status = 0;
  if (!WaitStatus(handle, &status)) return {};
  if (WIFSIGNALED(status)) return {ProcessEnd::kSignalled, WTERMSIG(status)};
  return {ProcessEnd::kExited, WIFEXITED(status) ? WEXITSTATUS(status) : status};
}

void PosixProcesses::Release(std::int64_t handle) {
  const pid_t pid = static_cast<pid_t>(handle);
  Reaped(pid);
  auto it = running_.find(pid);
  // A process still running keeps its entry, so the destructor can try to reap it.
  if (it != running_.end() && !it->second) {
    running_.erase(it);
    statuses_.erase(pid);
  }
}

}  // namespace mg
