// Helpers for running the real programs as child processes: a child whose
// standard output (and, when asked, standard error) is read through a
// pipe, and a scratch directory to serve as its machine root. Header-only
// so that the end-to-end tests and the benchmarks share it without a
// library of their own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace mg {

// A child process with its standard output on a pipe. Standard error is
// inherited unless CaptureErr() asked for a pipe of its own; standard input
// is inherited unless PipeInput() or NullInput() said otherwise. Both pipes
// are read together, so a child that writes much to one never blocks while
// the other is awaited. The destructor stops a child still running: SIGTERM,
// then SIGKILL when it has not ended within five seconds.
class ChildProcess {
 public:
  static constexpr int kNoLimit = -1;

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      (void)Wait(5000);
    }
    for (int fd : {fds_[0], fds_[1], in_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Before Start: the child's standard input becomes a pipe that Send
  // writes to.
  void PipeInput() { input_ = Input::kPipe; }
  // Before Start: the child's standard input is /dev/null.
  void NullInput() { input_ = Input::kNull; }
  // Before Start: the child's standard error goes to a pipe (SeenErr,
  // WaitForErr) instead of ours.
  void CaptureErr() { captureErr_ = true; }
  // Writes text to the child's standard input; false when not piped or it failed.
  bool Send(const std::string& text) {
    return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Starts `path` with `args`; `extraEnv` ("NAME=value") comes before this
  // process's own environment, so its entries win. False when a pipe or
  // the spawn failed. A ChildProcess is started once.
  bool Start(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {}) {
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (captureErr_ && pipe2(err, O_CLOEXEC) != 0) return false;
    if (input_ == Input::kPipe && pipe2(in, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (input_ == Input::kPipe) posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    if (input_ == Input::kNull) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    if (captureErr_) posix_spawn_file_actions_adddup2(&fa, err[1], 2);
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
    const int rc = posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    for (int fd : {out[1], err[1], in[0]}) {
      if (fd >= 0) close(fd);
    }
    fds_[0] = out[0];
    fds_[1] = err[0];
    in_ = in[1];
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  // Reads its output until `what` has appeared (at or after offset `from`
  // of everything seen) or `ms` have passed; false on the timeout or when
  // the output ended first.
  bool WaitFor(const std::string& what, int ms, std::size_t from = 0) {
    return ReadUntil(0, what, from, ms);
  }
  // The same for its standard error (CaptureErr).
  bool WaitForErr(const std::string& what, int ms, std::size_t from = 0) {
    return ReadUntil(1, what, from, ms);
  }

  // The first line of its output (without the newline), waiting up to
  // `ms`; whatever came when it timed out or the output ended.
  std::string FirstLine(int ms) {
    WaitFor("\n", ms);
    return seen_[0].substr(0, seen_[0].find('\n'));
  }

  // Everything read from its standard output (error) so far.
  const std::string& Seen() const { return seen_[0]; }
  const std::string& SeenErr() const { return seen_[1]; }
  pid_t Pid() const { return pid_; }

  // Sends a signal while it runs.
  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }

  // Sends SIGTERM and reaps it: its exit code, or -1 when it was not
  // running or ended on a signal.
  int Stop() {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    return Wait();
  }

  // Waits for it to end on its own, reading its output meanwhile: its exit
  // code, or -1 when it was not running or ended on a signal. After `ms`
  // (kNoLimit: never) it is killed and the result is -1. What it wrote in
  // its last moments is read too, so that checks of how it ended see it.
  int Wait(int ms = kNoLimit) {
    if (pid_ < 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool killed = false;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || r < 0) break;
      if (ms != kNoLimit && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        killed = true;
        break;
      }
      ReadSome(20);
    }
    pid_ = -1;
    // The pipes end with the child, unless a child of its own holds them:
    // a short bound then.
    const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while ((fds_[0] >= 0 || fds_[1] >= 0) && std::chrono::steady_clock::now() < drainEnd) ReadSome(50);
    if (killed) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  enum class Input { kInherit, kPipe, kNull };

  // One poll of the open pipes for up to `ms`; appends what came. A pipe
  // that ended is closed.
  void ReadSome(int ms) {
    pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (poll(p, 2, ms) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (fds_[i] < 0 || p[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds_[i], buf, sizeof buf);
      if (n > 0) {
        seen_[i].append(buf, static_cast<size_t>(n));
      } else {
        close(fds_[i]);
        fds_[i] = -1;
      }
    }
  }

  bool ReadUntil(int stream, const std::string& what, std::size_t from, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (seen_[stream].find(what, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || fds_[stream] < 0) return false;
      ReadSome(static_cast<int>(left));
    }
    return true;
  }

  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};  // standard output, standard error
  int in_ = -1;
  Input input_ = Input::kInherit;
  bool captureErr_ = false;
  std::string seen_[2];
};

// A fresh, uniquely named directory under the system's temporary directory,
// removed with everything in it when this goes. Path() is empty when it
// could not be made.
class TempRoot {
 public:
  explicit TempRoot(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  ~TempRoot() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How many times what stands in text (overlapping ones counted).
inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace mg
