#pragma once
// Processes on Linux: posix_spawn into a process group of its own (so the
// program and everything it starts can be ended together), waitpid polling
// for the bounded waits, SIGTERM then SIGKILL to the group.

#include <map>
#include <sys/types.h>

#include "platform/process.h"

namespace mg {

class PosixProcesses : public Processes {
 public:
  ~PosixProcesses() override;
  std::int64_t Start(const std::string& path, std::string* error) override;
  bool WaitEnded(std::int64_t handle, int ms) override;
  void Terminate(std::int64_t handle) override;
  void Release(std::int64_t handle) override;
  // The wait status (waitpid's) of a process that has been reaped; false
  // while it runs and after Release.
  bool WaitStatus(std::int64_t handle, int* status) const;
  ProcessEnd HowEnded(std::int64_t handle) const override;

 private:
  // Reaps without blocking; true when pid has ended (now or before).
  bool Reaped(pid_t pid);
  std::map<pid_t, bool> running_;  // pid -> still running
  std::map<pid_t, int> statuses_;  // pid -> wait status, once reaped
};

}  // namespace mg
