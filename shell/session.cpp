#include "shell/session.h"

#include <memory>

#include "configuration/battery_window.h"
#include "monitoring/service_handover.h"
#include "platform/pump.h"
#include "platform/serial.h"
#include "platform/system.h"
#include "protocol/connection.h"
#include "protocol/version_gates.h"
#include "settings/settings_records.h"
#include "shell/apply_ok_cancel.h"
#include "shell/main_window_activate.h"
#include "shell/main_window_load.h"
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

}  // namespace

int Session::EndingAwareDialogs::MessageBox(std::string_view text, std::string_view caption,
                                            int flags) {
  // A user who asked the program to end is not held up by the messages of
  // the exchanges it cut short.
  if (ctx_.ending) return AnswerWhileEnding(flags);
  Dialogs* inner = RequireService(inner_, "dialogs");
  return inner ? inner->MessageBox(text, caption, flags) : AnswerWhileEnding(flags);
}

Session::Session(SessionPlatform platform)
    : platform_(std::move(platform)), dialogs_(platform_.dialogs, ctx_), trayWindow_(ctx_) {
  // The per-run state of every module starts afresh with each session.
  ResetProtocolState();
  ResetSettingsState();
  ResetExitState();
  g_serviceWasRunning = false;
  g_mainActivated = false;
  g_mainFormLoaded = false;

  ctx_.pump = RequireService(platform_.pump, "pump");
  ctx_.serial = RequireService(platform_.serial, "serial");
  ctx_.profile = RequireService(platform_.profile, "profile");
  ctx_.system = RequireService(platform_.system, "system");
  ctx_.tray = RequireService(platform_.tray, "tray");
  ctx_.strings = RequireService(platform_.strings, "strings");
  ctx_.fileDialogs = RequireService(platform_.fileDialogs, "fileDialogs");
  ctx_.services = RequireService(platform_.services, "services");
  (void)RequireService(platform_.dialogs, "dialogs");
  ctx_.dialogs = &dialogs_;
  ctx_.instance = platform_.instance;
  ctx_.autostart = platform_.autostart;
  ctx_.main = &main_;
  ctx_.trayWindow = &trayWindow_;
  ctx_.catalogue = &catalogue_;
  ctx_.upsParameters = &parameters_;
  if (ctx_.system) SetLanguageSource(ctx_.strings, ctx_.system->ProgramDirectory());
  SetFirmwareVersionSource(&main_.txtFirmware_Version);

  AppContext::Hooks& h = ctx_.hooks;
  h.openServices = [this] {
    if (ctx_.registry == nullptr) {
      auto& open = platform_.openRegistry;
      ctx_.registry = open ? open() : nullptr;
      (void)RequireService(ctx_.registry, "registry");
    }
  };
  h.loadMainWindow = [this] { (void)LoadMainWindow(ctx_); };
  h.unloadMainWindow = [this] { (void)main_.QueryUnload(kUnloadFormCode); };
  h.endProcess = [this](int code) { CallHook(platform_.endProcess, "endProcess", code); };
  h.centerForm = [this](Form& form) {
    if (platform_.centerForm) platform_.centerForm(form);  // no view: nothing to place
  };
  h.makeTopmost = [this](Form& form) {
    if (platform_.makeTopmost) platform_.makeTopmost(form);
  };
  h.serviceWasRunning = [] { return g_serviceWasRunning; };
  h.refreshMainForm = [this] { RefreshMainForm(); };
  // Until the battery status, the line evaluations and the input rules
  // are attached below, the first connection asks for no battery status,
  // the lines are not evaluated and every input is accepted.
  h.readBatteryStatus = [](bool) { return std::int32_t{0}; };
  h.readResetBatteryStatus = [](bool) { return std::int32_t{0}; };
  h.checkPowerFailLine = [] {};
  h.checkCriticalAlarmLine = [] {};
  h.checkInputValid = [] { return true; };
  // No network server until one is attached (AttachNutServer in net/):
  // nobody follows this UPS over the network, so there is nobody to wait for.
  h.announceShutdownToSecondaries = [] {};

  InstallHandlers();
}

Session::~Session() {
  if (viewTearDown_) viewTearDown_(main_);
  Unbind();
  SetFirmwareVersionSource(nullptr);
  SetLanguageSource(nullptr, "");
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
  // Unload: the port closes and a service the load stopped gets it back.
  main_.CloseSequence = [this] {
    DisconnectUps(ctx_);
    ServiceHandover(ctx_, 1);
  };
  AttachApplyOkCancel(ctx_);
  AttachAccuTypeClick(ctx_);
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
  (void)main_.QueryUnload(kUnloadFormCode);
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
