#pragma once
// ServiceManager over systemd's command-line client. A service is a unit
// name ("mainsguard-monitor.service"); the machine name is that of the
// local computer and is not passed on (the client speaks to this
// machine's manager).
//
// Unit states and their texts:
//   active, reloading             "Running"
//   activating                    "Start Pending"
//   deactivating                  "Stop Pending"
//   inactive, failed              "Stopped"
//   no such unit (not-found), any other state, no systemd, a client that
//   fails, is missing or takes longer than the time limit    ""
//
// Start and Stop send the request without waiting for the job (--no-block),
// as the hand-over polls the state itself. Every call of the client is cut
// off after the time limit (the child is killed), so a manager that hangs
// costs at most that long and never blocks the program.

#include <string>
#include <vector>

#include "platform/services.h"

namespace mg {

class SystemctlServiceManager : public ServiceManager {
 public:
  // client: the program to run (searched in PATH when it has no '/').
  explicit SystemctlServiceManager(std::string client = "systemctl", int timeLimitMs = 5000);

  std::string Status(std::string_view machine, std::string_view service) override;
  std::string Start(std::string_view machine, std::string_view service) override;
  std::string Stop(std::string_view machine, std::string_view service) override;

  // The state text for systemd's LoadState and ActiveState (table above).
  static std::string StateText(std::string_view loadState, std::string_view activeState);

 private:
  std::string Request(const char* verb, std::string_view service);
  std::string client_;
  int timeLimitMs_;
};

// One run of a program with its output collected, bounded in time.
struct BoundedRun {
  bool ran = false;       // started and ended within the limit
  int exitCode = -1;      // when ran
  std::string out, err;   // what it wrote (kept to 64 KiB each)
};
// Runs argv[0] (searched in PATH) with stdin from /dev/null; after
// timeLimitMs the child is killed and reaped, and ran is false.
BoundedRun RunBounded(const std::vector<std::string>& argv, int timeLimitMs);

}  // namespace mg
