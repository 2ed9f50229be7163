/*
 * Serves the requests that lower layers make through their interfaces. The constructor binds those
 * interfaces to this object; a later call then goes to an installed hook, the tray window, the
 * settings or the main window. Hooks are looked up at the time of the call, so they can be
 * installed after construction.
 */
#include "shell/app_context.h"

#include "configuration/battery_window.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/frm_main.h"
#include "shell/tray_window.h"

namespace mg {

// These pointers are inherited, so they are assigned in the body; an initializer list cannot name
// a base's members.
AppContext::AppContext() {
  connectionEvents = this;
  mirror = this;
  upgradeEvents = this;
  settingsEvents = this;
  monitorEvents = this;
}

std::int32_t AppContext::ReadBatteryStatus(bool showMessages) {
  return CallHook(hooks.readBatteryStatus, "readBatteryStatus", showMessages);
}

std::int32_t AppContext::ReadResetBatteryStatus(bool showMessages) {
  return CallHook(hooks.readResetBatteryStatus, "readResetBatteryStatus", showMessages);
}

// Without a tray window the update is dropped, not queued.
void AppContext::ShowTrayState(int icon, int tipId) {
  if (trayWindow) trayWindow->UpdateTrayIcon(icon, tipId);
}

bool AppContext::UpsMonitoringOn() const { return settings.upsMonitoring; }

std::optional<std::string> AppContext::SettingValue(std::int32_t code, bool hold) {
  return SettingCommandValue(*this, code, hold);
}

// Writes a single value without opening a batch. SaveRegistryValue swallows errors, so the caller
// does not learn of a failed write.
void AppContext::MirrorNumber(std::string_view name, long long value) {
  if (registry == nullptr) return;
  SaveRegistryValue(*registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz, StoreValue(value));
}

void AppContext::MirrorText(std::string_view name, const std::string& text) {
  if (registry == nullptr) return;
  SaveRegistryValue(*registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz, StoreValue(text));
}

void AppContext::ShowWhatsThisButton(bool on) {
  if (frmMain* window = RequireService(main, "main")) window->mStyle.SetWhatsThisButton(on);
}

void AppContext::RefreshMainForm() { CallHook(hooks.refreshMainForm, "refreshMainForm"); }

void AppContext::EndProcess(int exitCode) { CallHook(hooks.endProcess, "endProcess", exitCode); }

// Gives false when the hook is empty, after reporting the missing wiring.
bool AppContext::ServiceWasRunning() { return CallHook(hooks.serviceWasRunning, "serviceWasRunning"); }

void AppContext::UpsStatusChanged() { CallHook(hooks.upsStatusChanged, "upsStatusChanged"); }

void AppContext::AnnounceShutdownToSecondaries() {
  CallHook(hooks.announceShutdownToSecondaries, "announceShutdownToSecondaries");
}

void AppContext::ShowMessageWindow(Form& window) {
  CallHook(hooks.showMessageWindow, "showMessageWindow", window);
}

void AppContext::MakeTopmost(Form& form) { CallHook(hooks.makeTopmost, "makeTopmost", form); }

}  // namespace mg
