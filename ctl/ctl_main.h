#pragma once
// One run of mainsguardctl: the command line parsed, the Session set up
// on the rig a host makes, one verb run, the session ended. main() runs it
// on this machine (MachineRig, the process's signals); a run in-process
// gives a rig on services of its own and raises the interrupts itself.
//
// Threading: UI thread only.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ctl/ctl_options.h"

namespace mg {
class EventHistory;
class Pump;
}

namespace mg::ctl {

class CtlRig;

// Interrupts are watched while it lives.
class InterruptWatch {
 public:
  virtual ~InterruptWatch() = default;
};

// Where a run takes its machine from.
class CtlHost {
 public:
  virtual ~CtlHost() = default;
  // The rig for this run; `asMonitor` as in MachineRig.
  virtual std::unique_ptr<CtlRig> MakeRig(const CtlOptions& options, std::ostream& err, bool asMonitor) = 0;
  // Calls `onInterrupt` on the UI thread (through `pump`) for each
  // interrupt (SIGINT, SIGTERM) while the watch lives.
  virtual std::unique_ptr<InterruptWatch> WatchInterrupts(Pump& pump, std::function<void()> onInterrupt) = 0;
  // The machine's event history (platform/history.h), for reading.
  virtual std::unique_ptr<EventHistory> OpenHistory(const CtlOptions& options) = 0;
};

// Runs the command line `args` (without the program name); the exit status.
int RunCtl(const std::vector<std::string>& args, CtlHost& host, std::ostream& out, std::ostream& err);

}  // namespace mg::ctl
