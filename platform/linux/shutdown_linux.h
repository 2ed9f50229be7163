#pragma once
// Shutdown backends on Linux.
//
// CommandShutdown runs a command and waits a bounded time for its answer:
//   mode 2   systemctl poweroff            (systemd: /run/systemd/system)
//   mode 3   systemctl poweroff --force    (processes killed, not asked;
//                                          file systems synced, unmounted)
//   without systemd, both modes: shutdown -h now
// A command override (a setting) replaces the command for both modes; it
// is split at blanks, no shell is involved.
//
// DryRunShutdown shuts nothing down: each request appends one line
//   <RFC 3339 local time> mode=<2|3> command=<what would have run>
// to "shutdown-requests.log" in the machine root. MakeShutdownBackend picks
// it when MAINSGUARD_SHUTDOWN=dry-run is in the environment.

#include <memory>
#include <string>
#include <vector>

#include "platform/shutdown.h"

namespace mg {

inline constexpr char kShutdownRecordFile[] = "shutdown-requests.log";

// The command line a request of mode would run (override first).
std::vector<std::string> ShutdownCommandFor(int mode, const std::string& commandOverride,
                                            bool systemd);
std::string JoinCommand(const std::vector<std::string>& argv);

class CommandShutdown : public ShutdownBackend {
 public:
  // systemd: whether systemctl is the way; waitMs: how long the command may
  // take before the request counts as failed.
  explicit CommandShutdown(bool systemd, int waitMs = 15000) : systemd_(systemd), waitMs_(waitMs) {}
  ShutdownOutcome Request(int mode, const std::string& commandOverride) override;

 private:
  bool systemd_;
  int waitMs_;
};

class DryRunShutdown : public ShutdownBackend {
 public:
  DryRunShutdown(std::string machineRoot, bool systemd)
      : root_(std::move(machineRoot)), systemd_(systemd) {}
  ShutdownOutcome Request(int mode, const std::string& commandOverride) override;
  std::string RecordPath() const { return root_ + "/" + kShutdownRecordFile; }

 private:
  std::string root_;
  bool systemd_;
};

// The backend for this machine: dry run when MAINSGUARD_SHUTDOWN=dry-run,
// otherwise commands, systemctl where systemd runs.
std::unique_ptr<ShutdownBackend> MakeShutdownBackend(const std::string& machineRoot);

}  // namespace mg
