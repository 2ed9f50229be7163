#pragma once
// Ending the operating system: the last step of the shutdown sequence.
//
// Modes: 2 = shut down, asking programs to end; 3 = forced shut down
// (programs are killed rather than asked; file systems are still synced and
// unmounted).
//
// Threading: UI thread. A request never waits without bound: a backend
// that runs a command gives it a fixed time and reports a command that did
// not finish as a failure.

#include <string>

namespace mg {

inline constexpr int kShutdownPlain = 2;
inline constexpr int kShutdownForced = 3;

struct ShutdownOutcome {
  bool ok = false;
  std::string command;  // what was run (or would have run)
  std::string error;    // why it failed; empty when ok
};

class ShutdownBackend {
 public:
  virtual ~ShutdownBackend() = default;
  // Asks the system to shut down in `mode`. commandOverride, when not
  // empty, is the command line to run instead of the backend's own (a
  // setting for unusual machines). ok means the request was accepted; the
  // system then ends the program in its own time.
  virtual ShutdownOutcome Request(int mode, const std::string& commandOverride) = 0;
};

}  // namespace mg
