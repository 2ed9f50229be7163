// The program: wires the Linux and Qt implementations onto a Session and
// runs Main. Everything the program does happens in the logic; this file
// only builds the services, binds the main window's view and runs Qt's
// event loop.
#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "app/desktop_monitoring.h"
#include "app/termination.h"
#include "app/tracing_tray.h"
#include "platform/dialogs.h"
#include "platform/linux/ini_profile.h"
#include "platform/linux/autostart.h"
#include "platform/linux/instance_lock.h"
#include "platform/linux/serial_posix.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/linux/strings_file.h"
#include "platform/linux/system_linux.h"
#include "platform/linux/systemctl_services.h"
#include "platform/qt/icons_pictures.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_pump.h"
#include "platform/qt/qt_tray.h"
#include "platform/qt/security_views.h"
#include "shell/main_window_load.h"
#include "shell/session.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace {

// Without a display Qt's default platform cannot start; the offscreen one
// runs everything except showing it (message boxes then go to standard
// output). With a display that cannot be reached, Qt would abort; so the
// platform Qt would pick is named with offscreen as the fallback after it
// (Qt tries a ';'-separated list in order). An explicit QT_QPA_PLATFORM is
// the user's choice and stays.
void ChoosePlatform() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool hasX11 = x11 && *x11;
  const bool hasWayland = wayland && *wayland;
  const char* platforms = "offscreen";
  if (hasWayland && (!hasX11 || (session && std::string_view(session) == "wayland"))) {
    platforms = "wayland;xcb;offscreen";
  } else if (hasX11) {
    platforms = "xcb;offscreen";
  }
  setenv("QT_QPA_PLATFORM", platforms, 1);
}

}  // namespace

int main(int argc, char** argv) {
  ChoosePlatform();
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
#ifdef NDEBUG
  // A released program carries on past a piece of missing wiring (and says
  // so on standard error); tests and debug builds stop at it.
  mg::SetStrictWiring(false);
#endif

  mg::SetRawCommandLine(mg::RawCommandLineFromArgv(argc, argv));

  mg::LinuxSystemInfo system;
  const std::string root = system.MachineRoot();
  mg::FlockInstanceLock instance(mg::FlockInstanceLock::PathFor(root));
  mg::QtPump pump;
  mg::QtDialogs dialogs;
  mg::QtTray tray(mg::TrayIconPicture);
  const char* verboseEnv = std::getenv("MAINSGUARD_VERBOSE");
  const bool verbose = verboseEnv && *verboseEnv && std::string_view(verboseEnv) != "0";
  mg::TracingTray tracingTray(tray);
  mg::PosixSerialLink serial(root, pump);
  mg::IniProfile profile;
  // A root named by MAINSGUARD_ROOT goes into the log-in entry, so that the
  // desktop starts the program on this root again (made absolute: log-in
  // starts it from another directory).
  const char* rootEnv = std::getenv("MAINSGUARD_ROOT");
  const std::string namedRoot =
      rootEnv && *rootEnv ? std::filesystem::absolute(root).lexically_normal().string() : std::string();
  mg::XdgAutostart autostart({}, namedRoot);
  mg::FileLanguageStrings strings;
  mg::SystemctlServiceManager services;
  std::unique_ptr<mg::SqliteRegistry> registry;  // opened by a normal start only
  std::unique_ptr<QWidget> mainView;             // the main window on screen
  const mg::frmMain* mainModel = nullptr;
  mg::QtFileDialogs fileDialogs(
      [&](mg::Form* form) -> QWidget* {
        return form != nullptr && form == mainModel ? mainView.get() : nullptr;
      },
      [] { return mg::LanguageString(mg::kTextFileNameUnusable); });

  // ExitApplication may run before the event loop does (a fatal start-up
  // path); QApplication::exit() is lost then, so the end is remembered.
  bool ended = false;
  int exitCode = 0;

  mg::SessionPlatform platform;
  platform.pump = &pump;
  platform.serial = &serial;
  platform.dialogs = &dialogs;
  platform.fileDialogs = &fileDialogs;
  platform.system = &system;
  platform.tray = verbose ? static_cast<mg::Tray*>(&tracingTray) : &tray;
  platform.strings = &strings;
  platform.profile = &profile;
  platform.services = &services;
  platform.instance = &instance;
  platform.autostart = &autostart;
  platform.openRegistry = [&]() -> mg::RegistryBackend* {
    registry = std::make_unique<mg::SqliteRegistry>(root);
    // A damaged store has been moved aside and a fresh one started: the
    // user must know that the settings are back at their defaults.
    const std::string report = registry->TakeStartupReport();
    if (!report.empty()) {
      std::fprintf(stderr, "mainsguard: %s\n", report.c_str());
      dialogs.MessageBox(report, mg::kAppTitle, mg::kMbOk | mg::kMbIconExclamation);
    }
    return registry.get();
  };
  platform.endProcess = [&](int code) {
    ended = true;
    exitCode = code;
    QCoreApplication::exit(code);
  };
  // Centres the main window on the screen it will appear on (a window
  // manager may still place it otherwise).
  platform.centerForm = [&](mg::Form& form) {
    if (&form != mainModel || !mainView) return;
    QScreen* screen = mainView->screen() ? mainView->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    mainView->adjustSize();
    QRect frame = mainView->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    mainView->move(frame.topLeft());
  };

  // Shutdown, the program before it, desktop notices and message windows.
  mg::DesktopMonitoring monitoring(platform, root);
  mg::Session session(platform);
  // The window on screen follows the model (shown when the load makes the
  // model visible), and is built anew when the model is reloaded.
  session.SetMainWindowView(
      [&](mg::frmMain& model) {
        mainModel = &model;
        mainView = mg::CreateMainWindowView(model);
        // MAINSGUARD_VERBOSE=1: every change of the status bar on standard output.
        if (verbose) {
          mg::TraceStatusBar(model, [](const std::string& line) {
            std::printf("mainsguard: %s\n", line.c_str());
            std::fflush(stdout);
          });
        }
      },
      [&](mg::frmMain&) { mainView.reset(); });

  // The three windows of the tray menu's password lock on screen.
  const auto securityViews = mg::CreateSecurityViews(session.Security());

  running = &session;
  const mg::StartOutcome outcome = session.Start();
  if (signalledEarly && outcome == mg::StartOutcome::kRunning) session.End();
  if (outcome == mg::StartOutcome::kRunning && !ended) exitCode = QApplication::exec();
  if (outcome == mg::StartOutcome::kUsageError) exitCode = mg::kUsageErrorExitCode;
  if (!instance.Error().empty() && outcome == mg::StartOutcome::kRunning) {
    std::fprintf(stderr, "mainsguard: %s\n", instance.Error().c_str());
  }
  return exitCode;
}
