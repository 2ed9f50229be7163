#pragma once
// Starting the program the user chose to run before a shutdown, and waiting
// for it.
//
// Threading: UI thread only.

#include <cstdint>
#include <string>

namespace mg {

// How a process that has ended ended: the code it exited with, or the
// signal that ended it; kUnknown where the service cannot tell.
struct ProcessEnd {
  enum Kind { kUnknown, kExited, kSignalled } kind = kUnknown;
  int value = 0;  // the exit code or the signal number
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts the file at path with no arguments, in a process group of its
  // own, with the program's environment and working directory. Returns a
  // handle > 0, or 0 when it could not be started (then *error says why).
  virtual std::int64_t Start(const std::string& path, std::string* error) = 0;
  // Waits up to ms for the process to end without letting events run.
  // true when it has ended (it is then reaped); false when it still runs.
  virtual bool WaitEnded(std::int64_t handle, int ms) = 0;
  // Ends the whole process group: SIGTERM, then SIGKILL when it has not
  // ended one second later; reaps it. No-op for an ended process.
  virtual void Terminate(std::int64_t handle) = 0;
  // Forgets the handle (a process still running is left alone).
  virtual void Release(std::int64_t handle) = 0;
  // How a process that WaitEnded found ended; kUnknown while it runs, after
  // Release, and from a service that does not keep it.
  virtual ProcessEnd HowEnded(std::int64_t handle) const {
    (void)handle;
    return {};
  }
};

}  // namespace mg
