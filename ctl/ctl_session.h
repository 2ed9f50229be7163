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
#include "platform/linux/event_loop_pump.h"
#include "platform/linux/ini_profile.h"
#include "platform/linux/instance_lock.h"
#include "platform/linux/serial_posix.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/linux/strings_file.h"
#include "ctl/ctl_system.h"
#include "platform/linux/systemctl_services.h"
#include "platform/services.h"
#include "platform/linux/process_posix.h"
#include "platform/linux/shutdown_linux.h"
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
  Session& GetSession() { return *session_; }
  AppContext& Context() { return session_->Context(); }
  frmMain& Main() { return session_->MainWindow(); }

  EventLoopPump pump;
  CtlSystemInfo system;
  const std::string root;
  PosixSerialLink serial;
  HeadlessDialogs dialogs;
  HeadlessTray tray;
  RefusingFileDialogs fileDialogs;
  IniProfile profile;
  FileLanguageStrings strings;
  SystemctlServiceManager systemctl;
  NoServiceManager noServices;
  // The shutdown of this machine (a dry run with MAINSGUARD_SHUTDOWN=dry-run)
  // and the program run before it, each step in the log (monitor_journal.h).
  std::unique_ptr<ShutdownBackend> shutdown;
  PosixProcesses processes;
  JournalProcesses journalProcesses;

 private:
  const CtlOptions& options_;
  std::ostream& err_;
  bool asMonitor_;
  std::unique_ptr<FlockInstanceLock> instance_;
  std::unique_ptr<SqliteRegistry> registry_;
  std::unique_ptr<Session> session_;
  bool ended_ = false;
  int exitCode_ = 0;
};

}  // namespace mg::ctl
