/*
 * Builds the Linux side of a session and gathers it in one SessionPlatform. LinuxMachine holds the
 * parts that do not depend on the front end, and LinuxPlatform joins them with those the front end
 * supplies. The stores are opened when the two callbacks run. The result points into the machine,
 * which must therefore outlive it.
 */
#include "platform/linux_session/linux_platform.h"

#include <cstdio>

#include "platform/linux/shutdown_linux.h"

namespace mg {

// Members are initialized in declaration order, so root must be declared before serial and
// shutdown, which use it.
LinuxMachine::LinuxMachine(SystemInfo& system, Pump& pump, Options options)
    : system(system),
      root(system.MachineRoot()),
      serial(root, pump),
      shutdown(MakeShutdownBackend(root)),
      isService_(options.isService) {
  if (options.instanceLock) instance = std::make_unique<FlockInstanceLock>(FlockInstanceLock::PathFor(root));
  if (options.autostart) autostart = std::make_unique<XdgAutostart>(std::string(), options.autostartRoot);
}

RegistryBackend* LinuxMachine::OpenStore(Dialogs& dialogs, bool alsoToStderr) {
  // A second call destroys the earlier store, and pointers returned for it become invalid.
  registry_ = std::make_unique<SqliteRegistry>(root);
  const std::string report = registry_->TakeStartupReport();
  if (!report.empty()) {
    if (alsoToStderr) std::fprintf(stderr, "mainsguard: %s\n", report.c_str());
    dialogs.MessageBox(report, kAppTitle, kMbOk | kMbIconExclamation);
  }
  return registry_.get();
}

EventHistory* LinuxMachine::OpenHistory() {
  history_ = std::make_unique<SqliteHistory>(root);
  return history_.get();
}

SessionPlatform LinuxPlatform(LinuxMachine& machine, LinuxFrontEnd frontEnd) {
  SessionPlatform p;
  p.pump = frontEnd.pump;
  p.serial = &machine.serial;
  p.dialogs = frontEnd.dialogs;
  p.fileDialogs = frontEnd.fileDialogs;
  p.system = &machine.system;
  p.tray = frontEnd.tray;
  p.strings = &machine.strings;
  p.profile = &machine.profile;
  // The cast gives both branches one pointer type, which the conditional operator needs.
  p.services = machine.IsService() ? static_cast<ServiceManager*>(&machine.noServices) : &machine.systemctl;
  p.instance = machine.instance.get();
  p.autostart = machine.autostart.get();
  // Copied into locals because the callback outlives the frontEnd parameter.
  Dialogs* dialogs = frontEnd.dialogs;
  const bool toStderr = frontEnd.storeReportToStderr;
  p.openRegistry = [&machine, dialogs, toStderr] { return machine.OpenStore(*dialogs, toStderr); };
  p.openHistory = [&machine] { return machine.OpenHistory(); };
  p.endProcess = std::move(frontEnd.endProcess);
  p.centerForm = std::move(frontEnd.centerForm);
  p.shutdown = frontEnd.shutdown ? frontEnd.shutdown : machine.shutdown.get();
  p.processes = frontEnd.processes ? frontEnd.processes : &machine.processes;
  p.notifications = frontEnd.notifications;
  p.showMessageWindow = std::move(frontEnd.showMessageWindow);
  p.commandLine = std::move(frontEnd.commandLine);
  return p;
}

}  // namespace mg
