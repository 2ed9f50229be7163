// Helpers for running the real programs as child processes: a child whose
// standard output is read through a pipe, and a scratch directory to serve
// as its machine root. Header-only so that the end-to-end tests and the
// benchmarks share it without a library of their own.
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
#include <string>
#include <vector>

extern char** environ;

namespace mg {

// A child process with its standard output on a pipe (standard error is
// inherited). The destructor stops a child still running with SIGTERM.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) Stop();
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
  }

  // Before Start: the child's standard input becomes a pipe that Send
  // writes to (otherwise it inherits ours).
  void PipeInput() { pipeInput_ = true; }
  // Writes text to the child's standard input; false when not piped or it failed.
  bool Send(const std::string& text) {
    return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Starts `path` with `args`; `extraEnv` ("NAME=value") comes before this
  // process's own environment, so its entries win. False when the pipe or
  // the spawn failed. A ChildProcess is started once.
  bool Start(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    int inFds[2] = {-1, -1};
    if (pipeInput_ && pipe2(inFds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&fa, inFds[0], 0);
      in_ = inFds[1];
    }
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
    close(fds[1]);
    if (inFds[0] >= 0) close(inFds[0]);
    out_ = fds[0];
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  // Reads its output until `what` has appeared (at or after offset `from`
  // of everything seen) or `ms` have passed; false on the timeout or when
  // the output ended first.
  bool WaitFor(const std::string& what, int ms, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (seen_.find(what, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || out_ < 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[512];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // The first line of its output (without the newline), waiting up to
  // `ms`; whatever came when it timed out or the output ended.
  std::string FirstLine(int ms) {
    WaitFor("\n", ms);
    return seen_.substr(0, seen_.find('\n'));
  }

  // Everything read from its standard output so far.
  const std::string& Seen() const { return seen_; }

  // Sends SIGTERM and reaps it: its exit code, or -1 when it was not
  // running or ended on a signal.
  int Stop() {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    return Wait();
  }

  // Waits for it to end on its own: its exit code, or -1 as for Stop.
  int Wait() {
    if (pid_ < 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // What it wrote in its last moments is still in the pipe: take it, so
    // that checks of how it ended see it.
    WaitFor(std::string(1, '\0'), 2000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  bool pipeInput_ = false;
  std::string seen_;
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

}  // namespace mg
