// The program: wires the Linux and Qt implementations into an AppContext
// and runs Main. Everything the program does happens in the logic; this
// file only builds the services and runs Qt's event loop.
#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "app/termination.h"
#include "app/tracing_tray.h"
#include "configuration/battery_catalogue.h"
#include "configuration/ups_parameters.h"
#include "platform/dialogs.h"
#include "platform/linux/ini_profile.h"
#include "platform/linux/autostart.h"
#include "platform/linux/instance_lock.h"
#include "platform/linux/serial_posix.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/linux/strings_file.h"
#include "platform/linux/system_linux.h"
#include "platform/qt/icons_pictures.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_pump.h"
#include "platform/qt/qt_tray.h"
#include "platform/qt/security_views.h"
#include "protocol/connection.h"
#include "protocol/version_gates.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/main_window_load.h"
#include "shell/startup.h"
#include "shell/tray_menu.h"
#include "shell/tray_window.h"
#include "support/language.h"
#include "support/security_windows.h"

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
  mg::XdgAutostart autostart;
  mg::FileLanguageStrings strings;
  mg::SetLanguageSource(&strings, system.ProgramDirectory());
  std::unique_ptr<mg::SqliteRegistry> registry;  // opened by a normal start only

  mg::AppContext ctx;
  ctx.pump = &pump;
  ctx.system = &system;
  ctx.instance = &instance;
  ctx.dialogs = &dialogs;
  ctx.tray = verbose ? static_cast<mg::Tray*>(&tracingTray) : &tray;
  ctx.serial = &serial;
  ctx.profile = &profile;
  ctx.autostart = &autostart;
  ctx.strings = &strings;
  ctx.hooks.openServices = [&] {
    registry = std::make_unique<mg::SqliteRegistry>(root);
    ctx.registry = registry.get();
    // A damaged store has been moved aside and a fresh one started: the
    // user must know that the settings are back at their defaults.
    const std::string report = registry->TakeStartupReport();
    if (!report.empty()) {
      std::fprintf(stderr, "mainsguard: %s\n", report.c_str());
      dialogs.MessageBox(report, mg::kAppTitle, mg::kMbOk | mg::kMbIconExclamation);
    }
  };

  mg::frmDummyTrayIcon trayWindow(ctx);
  ctx.trayWindow = &trayWindow;

  // The main window model and the records that live for the whole run. The
  // tray window's load loads the main window, which connects to the UPS.
  mg::frmMain mainWindow;
  // The window on screen follows the model; it is shown when the load makes
  // the model visible.
  std::unique_ptr<QWidget> mainView = mg::CreateMainWindowView(mainWindow);
  mg::BatteryCatalogue catalogue;
  mg::UpsParameters upsParameters;
  ctx.main = &mainWindow;
  ctx.catalogue = &catalogue;
  ctx.upsParameters = &upsParameters;
  ctx.hooks.loadMainWindow = [&ctx] { (void)mg::LoadMainWindow(ctx); };
  // The tray menu and the password lock with its three windows on screen.
  mg::SecurityWindows security(ctx);
  mg::AttachTrayMenu(ctx, security);
  const auto securityViews = mg::CreateSecurityViews(security);
  // Centres the main window on the screen it will appear on (a window
  // manager may still place it otherwise).
  ctx.hooks.centerForm = [&mainWindow, &mainView](mg::Form& form) {
    if (&form != &mainWindow || !mainView) return;
    QScreen* screen = mainView->screen() ? mainView->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    mainView->adjustSize();
    QRect frame = mainView->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    mainView->move(frame.topLeft());
  };
  ctx.hooks.unloadMainWindow = [&ctx] { mg::DisconnectUps(ctx); };
  // MAINSGUARD_VERBOSE=1: every change of the status bar on standard output.
  if (verbose) {
    mg::TraceStatusBar(mainWindow, [](const std::string& line) {
      std::printf("mainsguard: %s\n", line.c_str());
      std::fflush(stdout);
    });
  }

  // ExitApplication may run before the event loop does (a fatal start-up
  // path); QApplication::exit() is lost then, so the end is remembered.
  bool ended = false;
  int exitCode = 0;
  ctx.hooks.endProcess = [&](int code) {
    ended = true;
    exitCode = code;
    QCoreApplication::exit(code);
  };

  // SIGTERM/SIGINT (log-off, system shutdown, Ctrl+C) end the program the
  // orderly way: the icon goes, the main window closes its port.
  mg::TerminationWatch termination([&ctx] { mg::ExitApplication(ctx); });

  const mg::StartOutcome outcome = mg::Main(ctx);
  if (outcome == mg::StartOutcome::kRunning && !ended) exitCode = QApplication::exec();
  if (!instance.Error().empty() && outcome == mg::StartOutcome::kRunning) {
    std::fprintf(stderr, "mainsguard: %s\n", instance.Error().c_str());
  }
  mg::SetFirmwareVersionSource(nullptr);
  mg::SetLanguageSource(nullptr, "");
  return exitCode;
}
