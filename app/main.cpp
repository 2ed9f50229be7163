// The program: describes its platform (this machine's Linux services and
// the Qt front end) to a Session and runs Main. Everything the program does
// happens in the logic; this file only joins the two parts of the
// description, binds the views and runs Qt's event loop.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop_front_end.h"
#include "app/termination.h"
#include "platform/linux/system_linux.h"
#include "platform/linux_session/linux_platform.h"
#include "platform/qt/security_views.h"
#include "shell/session.h"

int main(int argc, char** argv) {
  mg::ChooseQtPlatform();
  QApplication app(argc, argv);  // takes its own options (-platform ...) out of argv
  // The tray program has no main window to close; closing the last visible
  // window must not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("mainsguard"));
  // SIGTERM/SIGINT (log-off, system shutdown, Ctrl+C) end the program the
  // orderly way: the icon goes, the main window closes its port. Watched
  // from the start, so that a signal during start-up is not fatal.
  mg::Session* running = nullptr;
  bool signalledEarly = false;
  mg::TerminationWatch termination([&] {
    if (running) {
      running->End();
    } else {
      signalledEarly = true;
    }
  });
  const char* verboseEnv = std::getenv("MAINSGUARD_VERBOSE");
  const bool verbose = verboseEnv && *verboseEnv && std::string_view(verboseEnv) != "0";
  mg::LinuxSystemInfo system;
  mg::DesktopFrontEnd front(verbose);
  // A root named by MAINSGUARD_ROOT goes into the log-in entry, so that the
  // desktop starts the program on this root again (made absolute: log-in
  // starts it from another directory).
  const char* rootEnv = std::getenv("MAINSGUARD_ROOT");
  const std::string namedRoot = rootEnv && *rootEnv
      ? std::filesystem::absolute(system.MachineRoot()).lexically_normal().string()
      : std::string();
  mg::LinuxMachine machine(system, front.pump,
                           {.instanceLock = true, .autostart = true, .autostartRoot = namedRoot});

  // ExitApplication may run before the event loop does (a fatal start-up
  // path); QApplication::exit() is lost then, so the end is remembered.
  bool ended = false;
  int exitCode = 0;
  mg::LinuxFrontEnd described = front.Describe([&](int code) {
    ended = true;
    exitCode = code;
    QCoreApplication::exit(code);
  });
  described.commandLine = mg::RawCommandLineFromArgv(argc, argv);
  mg::Session session(mg::LinuxPlatform(machine, std::move(described)));
  front.BindMainWindowView(session);
  // The three windows of the tray menu's password lock on screen.
  const auto securityViews = mg::CreateSecurityViews(session.Security());

  running = &session;
  const mg::StartOutcome outcome = session.Start();
  if (signalledEarly && outcome == mg::StartOutcome::kRunning) session.End();
  if (outcome == mg::StartOutcome::kRunning && !ended) exitCode = QApplication::exec();
  if (outcome == mg::StartOutcome::kUsageError) exitCode = mg::kUsageErrorExitCode;
  const std::string& lockError = machine.instance->Error();
  if (!lockError.empty() && outcome == mg::StartOutcome::kRunning) {
    std::fprintf(stderr, "mainsguard: %s\n", lockError.c_str());
  }
  return exitCode;
}
