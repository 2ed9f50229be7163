#pragma once
// The platform description of a Linux front end: the machine's own services
// under its root (serial port, settings store, INI files, language tables,
// service manager, shutdown, processes, the single-instance lock and the
// log-in entry), joined with what each front end brings itself (the pump,
// dialogs, tray, notices and the end of its event loop). The desktop
// program and mainsguardctl describe their platform here; nothing else
// wires a Session onto Linux services.
//
// Threading: UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/autostart.h"
#include "platform/linux/ini_profile.h"
#include "platform/linux/instance_lock.h"
#include "platform/linux/process_posix.h"
#include "platform/linux/serial_posix.h"
#include "platform/linux/sqlite_history.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/linux/strings_file.h"
#include "platform/linux/systemctl_services.h"
#include "platform/services.h"
#include "platform/shutdown.h"
#include "shell/session.h"

namespace mg {

// The services of this machine, for the life of the Session that uses them.
class LinuxMachine {
 public:
  struct Options {
    // Takes the machine root's single-instance lock (the tray program and
    // the monitoring service share it).
    bool instanceLock = false;
    // Writes the log-in entry; a non-empty `autostartRoot` is the root the
    // entry names (see XdgAutostart).
    bool autostart = false;
    std::string autostartRoot;
    // The monitoring service itself: there is no other service to hand the
    // port over to, so no service manager is asked.
    bool isService = false;
  };

  // `system` gives the machine root; `pump` runs the serial link.
  LinuxMachine(SystemInfo& system, Pump& pump, Options options);
  LinuxMachine(const LinuxMachine&) = delete;
  LinuxMachine& operator=(const LinuxMachine&) = delete;

  // Opens the settings store under the root (a normal start does, once).
  // A damaged store has been moved aside and a fresh one started: the user
  // must know that the settings are back at their defaults, so the report
  // goes to `dialogs`, and to standard error too with `alsoToStderr` (for a
  // front end whose boxes are not written to a log).
  RegistryBackend* OpenStore(Dialogs& dialogs, bool alsoToStderr);
  // The event history in the same store (opened after it).
  EventHistory* OpenHistory();
  bool IsService() const { return isService_; }

  SystemInfo& system;
  const std::string root;
  PosixSerialLink serial;
  IniProfile profile;
  FileLanguageStrings strings;
  SystemctlServiceManager systemctl;
  NoServiceManager noServices;
  std::unique_ptr<ShutdownBackend> shutdown;  // dry run with MAINSGUARD_SHUTDOWN=dry-run
  PosixProcesses processes;
  std::unique_ptr<FlockInstanceLock> instance;  // with Options::instanceLock
  std::unique_ptr<XdgAutostart> autostart;      // with Options::autostart

 private:
  bool isService_;
  std::unique_ptr<SqliteRegistry> registry_;
  std::unique_ptr<SqliteHistory> history_;
};

// What a front end brings to the description.
struct LinuxFrontEnd {
  Pump* pump = nullptr;
  Dialogs* dialogs = nullptr;
  FileDialogs* fileDialogs = nullptr;
  Tray* tray = nullptr;
  // Leaves the front end's event loop with the exit code.
  std::function<void(int exitCode)> endProcess;
  // The store's start-up report also on standard error (see OpenStore).
  bool storeReportToStderr = false;
  // Optional: the machine's own shutdown and processes when null.
  ShutdownBackend* shutdown = nullptr;
  Processes* processes = nullptr;
  // Optional, as in SessionPlatform.
  Notifications* notifications = nullptr;
  std::function<void(Form&)> showMessageWindow;
  std::function<void(Form&)> centerForm;
  // The text after the program's name (RawCommandLineFromArgv); empty for
  // a normal start.
  std::string commandLine;
};

// The whole description: every service the Session needs.
SessionPlatform LinuxPlatform(LinuxMachine& machine, LinuxFrontEnd frontEnd);

}  // namespace mg
