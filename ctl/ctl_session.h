#pragma once
// The program's Session on headless services: the real serial port,
// settings store, INI files, language tables and service manager under the
// machine root, on an event loop of its own. One per process.
//
// The one-shot verbs hand the port over as the window does: a running
// monitoring service is stopped while they work and started again when
// they end. The monitor itself is that service: it asks no service
// manager (it must not stop itself) and takes the single-instance lock of
// the machine root, which the desktop program shares.
//
// Threading: UI thread only.

#include <memory>
#include <ostream>
#include <string>

#include "ctl/ctl_options.h"
#include "ctl/headless.h"
#include "ctl/monitor_journal.h"
#include "ctl/ctl_system.h"
#include "platform/linux/event_loop_pump.h"
#include "platform/linux_session/linux_platform.h"
#include "shell/session.h"

namespace mg::ctl {

class CtlRig {
 public:
  // The machine root comes from the system's rules; --root has been put
  // into the environment before. `asMonitor`: see above.
  CtlRig(const CtlOptions& options, std::ostream& err, bool asMonitor);
  ~CtlRig();
  CtlRig(const CtlRig&) = delete;
  CtlRig& operator=(const CtlRig&) = delete;

  // Main with a normal start: settings, the connection at start-up. false
  // when the run ended at once (another monitor holds the lock; the store
  // could not be opened), with the reason on the error stream.
  bool Start();
  // The orderly end (ExitApplication): port closed, the service given its
  // port back. Safe to call more than once and after a signal ended it.
  void End();
  // Runs the event loop until the session ends; the exit code given to it.
  int Run() { return pump.Run(); }

  // The port the verbs use: --port when given, else the stored one. A
  // switch to --port reconnects quietly.
  std::string PortName();
  // The connection state the status bar shows.
  bool Connected();

  bool Ended() const { return ended_; }
  // Where the shutdown and the program before it are counted besides the
  // log (may be nullptr: nowhere).
  void SetJournalEvents(JournalEvents* events) {
    journalShutdown_.SetEvents(events);
    journalProcesses_.SetEvents(events);
  }
  Session& GetSession() { return *session_; }
  AppContext& Context() { return session_->Context(); }
  frmMain& Main() { return session_->MainWindow(); }

  EventLoopPump pump;
  CtlSystemInfo system;
  HeadlessDialogs dialogs;
  HeadlessTray tray;
  RefusingFileDialogs fileDialogs;
  // The machine's services under its root.
  LinuxMachine machine;
  const std::string& root = machine.root;
  PosixSerialLink& serial = machine.serial;
  IniProfile& profile = machine.profile;

 private:
  // The shutdown of this machine and the program run before it, each step
  // in the log (monitor_journal.h).
  JournalShutdown journalShutdown_;
  JournalProcesses journalProcesses_;
  const CtlOptions& options_;
  std::ostream& err_;
  std::unique_ptr<Session> session_;
  bool ended_ = false;
  int exitCode_ = 0;
};

}  // namespace mg::ctl
