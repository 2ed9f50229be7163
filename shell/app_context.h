#pragma once
// The services and windows the logic works with, handed in at start-up (the
// app wires the Linux and Qt implementations, tests wire fakes). Nothing in
// the logic reaches the operating system except through these.
//
// Each layer below the shell declares the context it works with: protocol/
// LinkContext, configuration/ ConfigurationContext and firmware/
// FirmwareContext (both built on one LinkContext, a virtual base),
// settings/ SettingsContext (built on ConfigurationContext), and
// monitoring/ MonitorContext (built on SettingsContext). AppContext derives
// from them rather than holding them as members, so that every call site
// stays as it is: `ctx.serial`, `ctx.link` or `ctx.upsSettings` name the
// same field whatever the layer, and a function of protocol/ taking
// `LinkContext&` is called with an AppContext. What the shell uses alone is
// listed here, in AppContext's own field list below; a field a lower layer
// needs moves into that layer's context.
// What a lower layer asks of the layers above it, it declares as an
// interface (ConnectionEvents, SettingValueSource, ParameterMirror,
// UpgradeEvents, SettingsEvents, MonitorEvents); AppContext implements them
// (app_context.cpp), binds them to itself at construction, and serves them
// from the hooks and records below.
//
// The per-run state of each subsystem is a record of its own layer, a
// member here or in a layer's context: a new context starts with fresh
// records.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "firmware/firmware_context.h"
#include "monitoring/monitor_context.h"
#include "protocol/link_context.h"
#include "settings/settings_context.h"
#include "shell/security_state.h"
#include "shell/shell_state.h"

namespace mg {

class Form;
class InstanceLock;
class Tray;
class LanguageStrings;
class EventHistory;
class frmMain;
class frmDummyTrayIcon;

struct AppContext : MonitorContext,
                    FirmwareContext,
                    ConnectionEvents,
                    SettingValueSource,
                    ParameterMirror,
                    UpgradeEvents,
                    SettingsEvents,
                    MonitorEvents {
  // Binds the lower layers' interfaces to this context.
  AppContext();
  // The lower layers hold pointers to this very object.
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // ConnectionEvents: the battery hooks, the tray window, the settings.
  std::int32_t ReadBatteryStatus(bool showMessages) override;
  std::int32_t ReadResetBatteryStatus(bool showMessages) override;
  void ShowTrayState(int icon, int tipId) override;
  bool UpsMonitoringOn() const override;
  // SettingValueSource: the UPS settings tab (SettingCommandValue).
  std::optional<std::string> SettingValue(std::int32_t code, bool hold) override;
  // ParameterMirror: the store's configuration key, while a store is open.
  void MirrorNumber(std::string_view name, long long value) override;
  void MirrorText(std::string_view name, const std::string& text) override;
  // UpgradeEvents: the main window's style and the refresh hook.
  void ShowWhatsThisButton(bool on) override;
  void RefreshMainForm() override;
  // SettingsEvents: the endProcess and serviceWasRunning hooks.
  void EndProcess(int exitCode) override;
  bool ServiceWasRunning() override;
  // MonitorEvents: the network server's hooks and the window placement and
  // message window hooks.
  void UpsStatusChanged() override;
  void AnnounceShutdownToSecondaries() override;
  void ShowMessageWindow(Form& window) override;
  void MakeTopmost(Form& form) override;

  Tray* tray = nullptr;                  // notification-area icon
  LanguageStrings* strings = nullptr;    // language tables, loaded by numeric id
  frmMain* main = nullptr;               // the main window model, loaded for the whole run
  // The tray window (the monitoring reaches it as monitorTray, which
  // SetTrayWindow sets with it).
  frmDummyTrayIcon* trayWindow = nullptr;
  InstanceLock* instance = nullptr;      // single-instance check of Main

  ShellState shell;
  SecurityState security;

  // The one way late behaviour is plugged in. A lower layer never calls
  // these: it calls its own interface, which AppContext serves from them
  // (app_context.cpp); the shell calls them itself, and the Session, the
  // network server and tests install them. The Session installs every one;
  // a hook that is called while empty is missing wiring (see CallHook
  // below).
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
    // with exitCode. Called last by ExitApplication, and by the settings
    // load through SettingsEvents.
    std::function<void(int exitCode)> endProcess;
    // Window placement on screen (CenterForm, MakeTopmost).
    std::function<void(Form&)> centerForm;
    std::function<void(Form&)> makeTopmost;

    // Parts wired by the Session across layers.
    // The battery status queries of the first connection (messages on;
    // ConnectionEvents).
    std::function<std::int32_t(bool showMessages)> readBatteryStatus;
    std::function<std::int32_t(bool showMessages)> readResetBatteryStatus;
    // The evaluations of the CTS and CD lines after a connection at start-up
    // (the shell's start-up connection).
    std::function<void()> checkPowerFailLine;
    std::function<void()> checkCriticalAlarmLine;
    // The main window's load stopped a running monitoring service (the
    // settings load and the line events ask through SettingsEvents).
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
    // logged in; a no-op when the network server is off (MonitorEvents).
    std::function<void()> announceShutdownToSecondaries;
    // A line of the UPS moved: called by the comm event before the line is
    // evaluated (an evaluation may wait seconds on the UPS), so that what
    // the hosts following this UPS over the network see changes at once.
    // The network server's status feed implements it; a no-op without one
    // (MonitorEvents).
    std::function<void()> upsStatusChanged;
    // Puts a message window model on screen (the desktop binds a view to it
    // and shows it; a headless process logs its text). Returns at once
    // (MonitorEvents).
    std::function<void(Form& window)> showMessageWindow;
  } hooks;
};

// Calls a hook (missing wiring: ReportMissingWiring, protocol/link_context.h); an empty hook is reported as missing wiring and gives R{}.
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
