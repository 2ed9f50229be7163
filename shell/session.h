#pragma once
// One run of the program, whatever its front end: the window models
// (frmMain, frmDummyTrayIcon), the battery catalogue, the values last sent
// to the UPS and the AppContext that joins them to the services. It binds
// the serial control, the timers and the firmware version source, and it
// installs every handler and hook. The desktop program, the command line,
// the monitoring service, the benchmarks and the tests all construct one;
// only the services they plug in differ (Qt views and dialogs, headless
// ones, fakes). A process without a view runs the same models with nothing
// bound to them, so it behaves exactly as the tray monitor.
//
// Reload: RefreshMainForm unloads and loads the main window. It runs once
// no handler is on the stack (Pump::PostIdle), then rebuilds the window
// model in place: the same object, back at its design-time state, with its
// handlers installed anew. Views are told before the rebuild and after it.
//
// Threading: UI thread only.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/ups_parameters.h"
#include "monitoring/history_recorder.h"
#include "monitoring/state_events.h"
#include "platform/dialogs.h"
#include "platform/services.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/security_windows.h"
#include "shell/startup.h"
#include "shell/tray_window.h"

namespace mg {

// What a front end plugs in (the platform description). Every service is
// required unless marked optional; the Session refuses a description that
// lacks one (MissingService).
struct SessionPlatform {
  Pump* pump = nullptr;
  SerialLink* serial = nullptr;
  Dialogs* dialogs = nullptr;
  FileDialogs* fileDialogs = nullptr;
  SystemInfo* system = nullptr;
  Tray* tray = nullptr;
  LanguageStrings* strings = nullptr;
  Profile* profile = nullptr;
  // The service manager the port hand-over asks (NoServiceManager where
  // there is no service to hand over to, as in the service itself).
  ServiceManager* services = nullptr;
  InstanceLock* instance = nullptr;  // optional: no single-instance check
  Autostart* autostart = nullptr;    // optional: no log-in entry
  // Opens the settings store; a normal start calls it once, first of all,
  // so that a second instance or an immediate end leaves the store alone.
  std::function<RegistryBackend*()> openRegistry;
  // Opens the event history (platform/history.h) right after the settings
  // store; optional: no history is kept without it. It may answer nullptr.
  std::function<EventHistory*()> openHistory;
  // Leaves the event loop with the exit code (ExitApplication's last step).
  std::function<void(int exitCode)> endProcess;
  // Window placement on screen; optional: a process without a view has
  // nothing to place.
  std::function<void(Form&)> centerForm;
  std::function<void(Form&)> makeTopmost;
  // Monitoring: the system's shutdown and the program run before it.
  ShutdownBackend* shutdown = nullptr;
  Processes* processes = nullptr;
  // Desktop notices; optional: no desktop, no notices.
  Notifications* notifications = nullptr;
  // Puts a message window on screen; optional: a process without a view
  // writes each message to standard error instead.
  std::function<void(Form&)> showMessageWindow;
  // The command line: the text after the program's name (see
  // RawCommandLineFromArgv); empty for a normal start.
  std::string commandLine;
  // What defining a password of the tray lock costs; tests choose the
  // cheapest.
  PasswordCost passwordCost = PasswordCost::kInteractive;
};

// A platform description without one of its required services, or a hook
// the Session failed to install; what() names it. Thrown in every build type: a front end that forgot a
// service must not start half-wired.
class MissingService : public std::logic_error {
 public:
  explicit MissingService(const std::string& service);
};

// Throws MissingService naming the first hook of ctx that is not installed,
// or the first interface of a lower layer (ConnectionEvents, the setting
// values, ParameterMirror, UpgradeEvents, SettingsEvents, MonitorEvents)
// that is not bound. A Session runs it at the end of its construction.
void CheckWiring(const AppContext& ctx);

class Session {
 public:
  // Throws MissingService when `platform` lacks a required service.
  explicit Session(SessionPlatform platform);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  AppContext& Context() { return ctx_; }
  frmMain& MainWindow() { return main_; }
  frmDummyTrayIcon& TrayWindow() { return trayWindow_; }
  BatteryCatalogue& Catalogue() { return catalogue_; }
  UpsParameters& Parameters() { return parameters_; }
  // The password lock of the tray menu (its three windows).
  SecurityWindows& Security() { return security_; }

  // Main: the command line decides (see shell/startup.h).
  StartOutcome Start();
  // ExitApplication: the orderly end, from wherever it is asked for.
  void End();
  // Unload plus load of the main window, after the current handler.
  void RefreshMainForm();
  // Number of reloads done (for views and tests).
  int Reloads() const { return reloads_; }

  // Views follow the main window model: built runs after the model was
  // (re)built with its handlers, before its load; tearDown runs before the
  // model is rebuilt and when the session ends. Either may be empty.
  void SetMainWindowView(std::function<void(frmMain&)> built,
                         std::function<void(frmMain&)> tearDown);

 private:
  void InstallHandlers();
  void Unbind();
  void ReloadMainWindow();

  SessionPlatform platform_;
  // The monitoring's state changes; the program's processes and shutdown
  // go through the observers, so that every front end tells the same steps.
  StateEvents stateEvents_;
  ObservedProcesses processes_;
  ObservedShutdown shutdown_;
  HistoryRecorder recorder_;
  // Message boxes of an ending program answer without being shown.
  class EndingAwareDialogs : public Dialogs {
   public:
    EndingAwareDialogs(Dialogs* inner, const AppContext& ctx) : inner_(inner), ctx_(ctx) {}
    int MessageBox(std::string_view text, std::string_view caption, int flags) override;

   private:
    Dialogs* inner_;
    const AppContext& ctx_;
  };

  AppContext ctx_;
  EndingAwareDialogs dialogs_;
  BatteryCatalogue catalogue_;
  UpsParameters parameters_;
  frmMain main_;
  frmDummyTrayIcon trayWindow_;
  SecurityWindows security_{ctx_};
  std::function<void(frmMain&)> viewBuilt_;
  std::function<void(frmMain&)> viewTearDown_;
  bool reloadPending_ = false;
  int reloads_ = 0;
};

}  // namespace mg
