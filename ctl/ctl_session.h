#pragma once
// The program's Session on headless services, on an event loop of its own.
// One per run. MachineRig puts it on this machine's services: the real
// serial port, settings store, INI files, language tables and service
// manager under the machine root. A run in-process (the tests) describes
// its own services and derives from CtlRig in the same way.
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
#include "ctl/ctl_terminal.h"
#include "ctl/headless.h"
#include "ctl/monitor_journal.h"
#include "platform/linux_session/linux_platform.h"
#include "shell/session.h"

namespace mg::ctl {

class CtlRig {
 public:
  virtual ~CtlRig();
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
  virtual int Run() = 0;

  // The port the verbs use: --port when given, else the stored one. A
  // switch to --port reconnects quietly.
  std::string PortName();
  // The connection state the status bar shows.
  bool Connected();
  // Whether the open port reports modem lines at all (a pseudo-terminal
  // does not: its CTS and CD read low without meaning it).
  virtual bool HasModemLines() = 0;

  bool Ended() const { return ended_; }
  Session& GetSession() { return *session_; }
  AppContext& Context() { return session_->Context(); }
  frmMain& Main() { return session_->MainWindow(); }

  Pump& pump;
  SerialLink& serial;
  Profile& profile;
  const std::string root;
  const CtlTerminal& terminal;
  HeadlessDialogs dialogs;
  HeadlessTray tray;
  RefusingFileDialogs fileDialogs;

 protected:
  // The services the verbs use beside the Session; a concrete rig then
  // describes the whole platform with Describe.
  CtlRig(const CtlOptions& options, std::ostream& err, Pump& pump, SerialLink& serial, Profile& profile,
         std::string root, const CtlTerminal& terminal);
  // The front end's part of the description: the pump, the headless
  // dialogs, tray and file dialogs, notice windows as log lines, and the
  // end of the run (Quit). Shutdown and processes are the concrete rig's.
  LinuxFrontEnd FrontEnd();
  // Builds the Session; once, from the concrete rig's constructor.
  void Describe(SessionPlatform platform);
  // The end before the concrete rig's services go: its destructor calls it.
  void Close();
  // Leaves the loop that Run runs with the exit code.
  virtual void Quit(int code) = 0;
  // Why a start ended at once, where the machine can tell ("" otherwise).
  virtual std::string StartError() { return {}; }
 private:
  const CtlOptions& options_;
  std::ostream& err_;
  std::unique_ptr<Session> session_;
  bool ended_ = false;
};

// The rig on this machine's services under its root (the system's rules;
// --root has been put into the environment before). `asMonitor`: see above.
std::unique_ptr<CtlRig> MachineRig(const CtlOptions& options, std::ostream& err, bool asMonitor);
// The event history in the store under this machine's root.
std::unique_ptr<EventHistory> MachineHistory();

}  // namespace mg::ctl
