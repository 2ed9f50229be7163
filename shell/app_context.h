#pragma once
// The services and windows the logic works with, handed in at start-up (the
// app wires the Linux and Qt implementations, tests wire fakes). Nothing in
// the logic reaches the operating system except through these.
//
// The per-run state of each subsystem is a record of its own layer, a
// member here: a new context starts with fresh records.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "configuration/configuration_state.h"
#include "firmware/upgrade_state.h"
#include "monitoring/monitor_state.h"
#include "protocol/link_state.h"
#include "settings/settings_state.h"
#include "shell/security_state.h"
#include "shell/shell_state.h"
#include "support/text_state.h"

namespace mg {

// The caption of the program's message boxes.
inline constexpr std::string_view kAppTitle = "mainsguard";

class Form;
class InstanceLock;
class Pump;
class SerialLink;
class RegistryBackend;
class Profile;
class Dialogs;
class SystemInfo;
class Tray;
class LanguageStrings;
class Autostart;
class FileDialogs;
class Notifications;
class ShutdownBackend;
class Processes;
class ServiceManager;
class ExchangeObserver;
class EventHistory;
class StateEvents;
class frmMain;
class StatusReporter;
struct UpsSettingsControls;
struct FirmwareControls;
struct FirmwareInfoControls;
struct MonitoringControls;
class frmDummyTrayIcon;
struct BatteryCatalogue;
struct UpsParameters;

struct AppContext {
  Pump* pump = nullptr;
  SerialLink* serial = nullptr;          // the one port of the program (frmMain's)
  RegistryBackend* registry = nullptr;   // the machine's settings store
  Profile* profile = nullptr;            // INI files
  Dialogs* dialogs = nullptr;            // message boxes
  SystemInfo* system = nullptr;
  Tray* tray = nullptr;                  // notification-area icon
  LanguageStrings* strings = nullptr;    // language tables, loaded by numeric id
  frmMain* main = nullptr;               // the main window model, loaded for the whole run
  // The parts of the main window the lower modules work with, so that they
  // need not know the window (SetMainWindow sets them with main).
  StatusReporter* status = nullptr;      // status panels and mouse pointer
  UpsSettingsControls* upsSettings = nullptr;
  FirmwareControls* firmwareTab = nullptr;
  FirmwareInfoControls* firmwareInfo = nullptr;
  MonitoringControls* monitoringControls = nullptr;
  frmDummyTrayIcon* trayWindow = nullptr;
  InstanceLock* instance = nullptr;      // single-instance check of Main
  Autostart* autostart = nullptr;        // the desktop's start-at-log-in entry (may be nullptr)
  FileDialogs* fileDialogs = nullptr;    // open and save dialogs (shell/file_dialogs.h)
  // Monitoring: desktop notices (may be nullptr: no desktop), the system's
  // shutdown, and the program run before it.
  Notifications* notifications = nullptr;
  ShutdownBackend* shutdown = nullptr;
  Processes* processes = nullptr;
  ServiceManager* services = nullptr;    // the system's service manager (port hand-over)
  // Told of each complete UPS reply (protocol/commands.h); may be nullptr.
  ExchangeObserver* exchanges = nullptr;
  // The event history in the machine's store (platform/history.h); may be
  // nullptr where no store is open.
  EventHistory* history = nullptr;
  // The monitoring's state changes, told to whoever listens (the history,
  // the service's journal); the Session's (monitoring/state_events.h).
  StateEvents* stateEvents = nullptr;
  // Records that live for the whole run: the battery catalogue as last read
  // (BatteryTable, index i = cmbAccuType item i) and the values last sent to
  // the UPS. Commands read the first and write the second; may be nullptr
  // where nothing needs them.
  BatteryCatalogue* catalogue = nullptr;
  UpsParameters* upsParameters = nullptr;

  // Set by ExitApplication: the program is ending. Every long exchange or
  // loop (configuration read and write, upgrade, countdowns) checks it
  // after each step and stops instead of talking to a port that is closing.
  bool ending = false;

  // Nesting count of AccuTypeCheckHold (configuration/battery_window.h):
  // while above zero the battery type's click handler keeps still.
  int accuTypeCheckHolds = 0;

  LinkState link;
  ConfigurationState configuration;
  UpgradeState upgrade;
  MonitorState monitor;
  SettingsState settings;
  ShellState shell;
  SecurityState security;
  // The texts of this run (support/text_state.h).
  TextState texts;

  // The one way late behaviour is plugged in: a lower layer calls a higher
  // one through these. The Session installs every one of them; a hook that
  // is called while empty is missing wiring (see CallHook below).
  struct Hooks {
    // Opens what only a normal start needs (the settings store); the first
    // thing StartApplication does, so that a second instance or an
    // immediate end leaves them untouched.
    std::function<void()> openServices;
    // Builds frmMain and runs its load sequence (settings, connection,
    // monitoring); called by the tray window's load.
    std::function<void()> loadMainWindow;
    // frmMain's unload sequence (closes the port, restarts a service the
    // load had stopped); called by ExitApplication.
    std::function<void()> unloadMainWindow;
    // Ends the run: the app leaves its event loop and the process exits
    // with exitCode. Called last by ExitApplication.
    std::function<void(int exitCode)> endProcess;
    // Window placement on screen (CenterForm, MakeTopmost).
    std::function<void(Form&)> centerForm;
    std::function<void(Form&)> makeTopmost;

    // Parts wired by the Session across layers (protocol and settings code
    // call them; monitoring and shell code implement them).
    // The battery status queries of the first connection (messages on).
    std::function<std::int32_t(bool showMessages)> readBatteryStatus;
    std::function<std::int32_t(bool showMessages)> readResetBatteryStatus;
    // The evaluations of the CTS and CD lines after a connection at start-up.
    std::function<void()> checkPowerFailLine;
    std::function<void()> checkCriticalAlarmLine;
    // The main window's load stopped a running monitoring service.
    std::function<bool()> serviceWasRunning;
    // The port's hand-over to and from the monitoring service: mode 0 stops
    // a running service (the window's load), mode 1 starts it again when
    // the load had stopped it (the window's close sequence).
    std::function<void(int mode)> serviceHandover;
    // The input check before anything is stored (true: valid; false: the
    // check has told the user why).
    std::function<bool()> checkInputValid;
    // Unload plus load of the main window, run after the current handler.
    std::function<void()> refreshMainForm;
    // Called by the shutdown sequence just before it shuts this host down:
    // tells the hosts that follow this UPS over the network (FSD) and waits,
    // bounded, until they have logged out. Returns at once when nobody is
    // logged in; a no-op when the network server is off.
    std::function<void()> announceShutdownToSecondaries;
    // A line of the UPS moved: called by the comm event before the line is
    // evaluated (an evaluation may wait seconds on the UPS), so that what
    // the hosts following this UPS over the network see changes at once.
    // The network server's status feed implements it; a no-op without one.
    std::function<void()> upsStatusChanged;
    // Puts a message window model on screen (the desktop binds a view to it
    // and shows it; a headless process logs its text). Returns at once.
    std::function<void(Form& window)> showMessageWindow;
  } hooks;
};

// Missing wiring: a service or hook that the code needs and nobody
// installed. A Session refuses, at its construction, a platform that lacks
// a required service and checks that every hook is installed, so this can
// only meet a context wired by hand: the process aborts naming what is
// missing, in every build type.
[[noreturn]] void ReportMissingWiring(const char* name);

// Adds one event (a name of kHistoryEventNames) to ctx.history, when there
// is one, at the pump's wall-clock time. A failed append is one line on
// standard error and changes nothing else: the caller goes on.
void RecordHistory(AppContext& ctx, std::string_view event, std::string detail);

template <class T>
T* RequireService(T* service, const char* name) {
  if (service == nullptr) ReportMissingWiring(name);
  return service;
}

// Calls a hook; an empty hook is reported as missing wiring and gives R{}.
template <class R, class... Params, class... Args>
R CallHook(const std::function<R(Params...)>& hook, const char* name, Args&&... args) {
  if (!hook) {
    ReportMissingWiring(name);
    if constexpr (!std::is_void_v<R>) return R{};
    else return;
  }
  return hook(std::forward<Args>(args)...);
}

}  // namespace mg
