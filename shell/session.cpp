#include "shell/session.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "configuration/battery_window.h"
#include "monitoring/attach_monitoring.h"
#include "monitoring/battery_status.h"
#include "monitoring/line_monitor.h"
#include "monitoring/message_windows.h"
#include "firmware/upgrade_firmware.h"
#include "monitoring/service_handover.h"
#include "platform/pump.h"
#include "platform/serial.h"
#include "platform/system.h"
#include "protocol/connection.h"
#include "protocol/version_gates.h"
#include "settings/settings_records.h"
#include "shell/apply_ok_cancel.h"
#include "shell/history_tab.h"
#include "shell/main_window_activate.h"
#include "shell/main_window_load.h"
#include "shell/main_window_rules.h"
#include "shell/tray_menu.h"
#include "support/language.h"

namespace mg {

namespace {

// The answer of a box that nobody sees because the program is ending: the
// choice that changes nothing (No, Cancel, Abort), or OK.
int AnswerWhileEnding(int flags) {
  switch (flags & 0xF) {
    case kMbOkCancel:
    case kMbYesNoCancel:
    case kMbRetryCancel: return kIdCancel;
    case kMbYesNo: return kIdNo;
    case kMbAbortRetryIgnore: return kIdAbort;
    default: return kIdOk;
  }
}

// The description itself when every required service is bound.
SessionPlatform Checked(SessionPlatform platform) {
  const std::pair<bool, const char*> required[] = {
      {platform.pump != nullptr, "pump"},
      {platform.serial != nullptr, "serial"},
      {platform.dialogs != nullptr, "dialogs"},
      {platform.fileDialogs != nullptr, "fileDialogs"},
      {platform.system != nullptr, "system"},
      {platform.tray != nullptr, "tray"},
      {platform.strings != nullptr, "strings"},
      {platform.profile != nullptr, "profile"},
      {platform.services != nullptr, "services"},
      {static_cast<bool>(platform.openRegistry), "openRegistry"},
      {static_cast<bool>(platform.endProcess), "endProcess"},
      {platform.shutdown != nullptr, "shutdown"},
      {platform.processes != nullptr, "processes"},
  };
  for (const auto& [bound, name] : required) {
    if (!bound) throw MissingService(name);
  }
  return platform;
}

}  // namespace

// Every hook of a wired context and every interface the lower layers call
// it through, so that one nobody installed stops the construction instead
// of a run that meets it later.
void CheckWiring(const AppContext& ctx) {
  const std::pair<bool, const char*> bound[] = {
      {ctx.connectionEvents != nullptr, "connectionEvents"},
      {ctx.link.settingValues != nullptr, "settingValues"},
      {ctx.mirror != nullptr, "mirror"},
      {ctx.upgradeEvents != nullptr, "upgradeEvents"},
      {ctx.settingsEvents != nullptr, "settingsEvents"},
      {ctx.monitorEvents != nullptr, "monitorEvents"},
  };
  for (const auto& [isBound, name] : bound) {
    if (!isBound) throw MissingService(name);
  }
  const AppContext::Hooks& h = ctx.hooks;
  const std::pair<bool, const char*> installed[] = {
      {static_cast<bool>(h.openServices), "openServices"},
      {static_cast<bool>(h.loadMainWindow), "loadMainWindow"},
      {static_cast<bool>(h.unloadMainWindow), "unloadMainWindow"},
      {static_cast<bool>(h.endProcess), "endProcess"},
      {static_cast<bool>(h.centerForm), "centerForm"},
      {static_cast<bool>(h.makeTopmost), "makeTopmost"},
      {static_cast<bool>(h.readBatteryStatus), "readBatteryStatus"},
      {static_cast<bool>(h.readResetBatteryStatus), "readResetBatteryStatus"},
      {static_cast<bool>(h.checkPowerFailLine), "checkPowerFailLine"},
      {static_cast<bool>(h.checkCriticalAlarmLine), "checkCriticalAlarmLine"},
      {static_cast<bool>(h.serviceWasRunning), "serviceWasRunning"},
      {static_cast<bool>(h.serviceHandover), "serviceHandover"},
      {static_cast<bool>(h.checkInputValid), "checkInputValid"},
      {static_cast<bool>(h.refreshMainForm), "refreshMainForm"},
      {static_cast<bool>(h.announceShutdownToSecondaries), "announceShutdownToSecondaries"},
      {static_cast<bool>(h.upsStatusChanged), "upsStatusChanged"},
      {static_cast<bool>(h.showMessageWindow), "showMessageWindow"},
  };
  for (const auto& [bound, name] : installed) {
    if (!bound) throw MissingService(std::string("hook ") + name);
  }
}

MissingService::MissingService(const std::string& service)
    : std::logic_error("mainsguard: the platform lacks the required service '" + service + "'") {}

int Session::EndingAwareDialogs::MessageBox(std::string_view text, std::string_view caption,
                                            int flags) {
  // A user who asked the program to end is not held up by the messages of
  // the exchanges it cut short.
  if (ctx_.ending) return AnswerWhileEnding(flags);
  return inner_->MessageBox(text, caption, flags);
}

Session::Session(SessionPlatform platform)
    : platform_(Checked(std::move(platform))),
      processes_(*platform_.processes, stateEvents_),
      shutdown_(*platform_.shutdown, stateEvents_),
      recorder_([this](std::string_view event, std::string detail) { RecordHistory(ctx_, event, std::move(detail)); },
                [this] { return ctx_.pump->WallClockMs(); }),
      dialogs_(platform_.dialogs, ctx_),
      trayWindow_(ctx_) {
  // The per-run state of every module starts afresh with each session.

  ctx_.pump = platform_.pump;
  ctx_.serial = platform_.serial;
  ctx_.profile = platform_.profile;
  ctx_.system = platform_.system;
  ctx_.tray = platform_.tray;
  ctx_.strings = platform_.strings;
  ctx_.fileDialogs = platform_.fileDialogs;
  ctx_.services = platform_.services;
  ctx_.dialogs = &dialogs_;
  ctx_.shutdown = &shutdown_;
  ctx_.processes = &processes_;
  ctx_.stateEvents = &stateEvents_;
  stateEvents_.Add(&recorder_);
  ctx_.notifications = platform_.notifications;
  ctx_.instance = platform_.instance;
  ctx_.autostart = platform_.autostart;
  SetMainWindow(ctx_, &main_);
  SetTrayWindow(ctx_, &trayWindow_);
  ctx_.catalogue = &catalogue_;
  ctx_.upsParameters = &parameters_;
  ctx_.texts.source = platform_.strings;
  ctx_.texts.programDirectory = ctx_.system->ProgramDirectory();
  UseTexts(ctx_.texts);
  ctx_.shell.rawCommandLine = platform_.commandLine;
  ctx_.security.passwordCost = platform_.passwordCost;
  ctx_.link.versionSource = &main_.txtFirmware_Version;

  AppContext::Hooks& h = ctx_.hooks;
  h.openServices = [this] {
    if (ctx_.registry == nullptr) {
      ctx_.registry = platform_.openRegistry();
      (void)RequireService(ctx_.registry, "registry");
    }
    if (ctx_.history == nullptr && platform_.openHistory) ctx_.history = platform_.openHistory();
  };
  h.loadMainWindow = [this] { (void)LoadMainWindow(ctx_); };
  h.unloadMainWindow = [this] { UnloadMainWindow(ctx_); };
  h.endProcess = [this](int code) { platform_.endProcess(code); };
  h.centerForm = [this](Form& form) {
    if (platform_.centerForm) platform_.centerForm(form);  // no view: nothing to place
  };
  h.makeTopmost = [this](Form& form) {
    if (platform_.makeTopmost) platform_.makeTopmost(form);
  };
  h.serviceWasRunning = [this] { return ctx_.monitor.serviceWasRunning; };
  h.refreshMainForm = [this] { RefreshMainForm(); };
  h.showMessageWindow = [this](Form& window) {
    if (platform_.showMessageWindow) {
      platform_.showMessageWindow(window);
    } else {
      // No view: the message goes where the service manager keeps output.
      std::fprintf(stderr, "mainsguard: %s\n", static_cast<frmMsg&>(window).Tag.c_str());
    }
  };
  // The battery status and line evaluations are attached with the
  // handlers below. Until the input rules are attached, every input is
  // accepted.
  h.checkInputValid = [] { return true; };
  // The port's hand-over to and from the monitoring service.
  h.serviceHandover = [this](int mode) { ServiceHandover(ctx_, mode); };
  // No network server until one is attached (AttachNutServer in net/):
  // nobody follows this UPS over the network, so there is nobody to wait for.
  h.announceShutdownToSecondaries = [] {};
  h.upsStatusChanged = [] {};

  InstallHandlers();
  // The tray menu and its password lock belong to the tray window, which
  // lives for the whole run: installed once, not with each main window.
  AttachTrayMenu(ctx_, security_);
  CheckWiring(ctx_);
}

Session::~Session() {
  if (viewTearDown_) viewTearDown_(main_);
  Unbind();
  // Texts fetched by id alone go back to the run that was in use before.
  ReleaseTexts(ctx_.texts);
}

void Session::Unbind() {
  main_.MSComm1.Bind(nullptr);
  main_.BindTimers(nullptr);
}

// Every handler of the window models. Runs for each (re)built main window.
void Session::InstallHandlers() {
  main_.MSComm1.Bind(ctx_.serial);
  main_.BindTimers(ctx_.pump);
  // The first activation of the shown window reads the UPS configuration.
  main_.OnActivate = [this] { Form_Activate(ctx_); };
  AttachApplyOkCancel(ctx_);
  AttachAccuTypeClick(ctx_);
  // Input rules (ctx.hooks.checkInputValid), defaults, browse, the refused
  // close and the close sequence.
  AttachMainWindowRules(ctx_);
  // Line events, notification and alarm timers, battery poll, reset
  // button, LEDs, and the battery status and line evaluation hooks.
  AttachMonitoring(ctx_);
  AppContext::Hooks& h = ctx_.hooks;
  h.readBatteryStatus = [this](bool show) { return ReadBatteryStatus(ctx_, show); };
  h.readResetBatteryStatus = [this](bool show) { return ReadResetBatteryStatus(ctx_, show); };
  h.checkPowerFailLine = [this] { CheckPowerFailLine(ctx_); };
  h.checkCriticalAlarmLine = [this] { CheckCriticalAlarmLine(ctx_); };
  AttachFirmware(ctx_);
  AttachHistoryTab(ctx_);
}

StartOutcome Session::Start() { return Main(ctx_); }

void Session::End() { ExitApplication(ctx_); }

void Session::SetMainWindowView(std::function<void(frmMain&)> built,
                                std::function<void(frmMain&)> tearDown) {
  viewBuilt_ = std::move(built);
  viewTearDown_ = std::move(tearDown);
  if (viewBuilt_) viewBuilt_(main_);
}

void Session::RefreshMainForm() {
  if (ctx_.ending) return;
  if (!main_.Visible()) {
    // Loaded for the whole run and only hidden: showing it is enough.
    main_.SetVisible(true);
    return;
  }
  // Unload and load again, but not under the handler that asked for it
  // (a menu or button handler of this very window may be on the stack).
  if (reloadPending_) return;
  reloadPending_ = true;
  ctx_.pump->PostIdle([this] { ReloadMainWindow(); });
}

void Session::ReloadMainWindow() {
  reloadPending_ = false;
  if (ctx_.ending) return;
  UnloadMainWindow(ctx_);
  trayWindow_.CreateTrayIcon(1, 1400);
  if (viewTearDown_) viewTearDown_(main_);
  Unbind();
  // The same object, back at its design-time state: everything that refers
  // to the window (the context, the version source) stays valid.
  std::destroy_at(&main_);
  std::construct_at(&main_);
  ++reloads_;
  InstallHandlers();
  if (viewBuilt_) viewBuilt_(main_);
  if (!LoadMainWindow(ctx_)) return;
  main_.SetVisible(true);
}

}  // namespace mg
