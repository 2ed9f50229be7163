/*
 * Brings the main window up in a fixed order and can report its status bar as text lines. Per-load
 * globals are reset first, then the port is taken over from the service and the settings are read,
 * and only after that is the UPS contacted. Whether the window appears depends on
 * ctx.settings.upsMonitoring as it stands after those steps.
 */
#include "shell/main_window_load.h"

#include <memory>

#include "configuration/read_configuration.h"
#include "monitoring/line_monitor.h"
#include "monitoring/service_handover.h"
#include "monitoring/shutdown_sequence.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "shell/startup_connection.h"
#include "protocol/version_gates.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/apply_ok_cancel.h"
#include "shell/frm_main.h"
#include "shell/main_window_activate.h"
#include "shell/main_window_rules.h"
#include "shell/startup.h"
#include "support/language.h"

namespace mg {

bool LoadMainWindow(AppContext& ctx) {
  frmMain* main = RequireService(ctx.main, "main");
  if (main == nullptr) return true;
  frmMain& w = *main;
  Form_LoadFirstSteps(ctx);

  // The globals that start from zero with every load of the window.
  ctx.link.lastSentLength = 0;
  ctx.settings.upsMonitoring = false;
  ctx.link.bootMode = false;
  ctx.link.connectedOnce = 0;
  ctx.configuration.configReadDone = false;
  w.labVersion.SetCaption(std::to_string(MG_VERSION_MAJOR) + "." + std::to_string(MG_VERSION_MINOR));
  w.ShowTabPictures();
  CenterForm(ctx, w);

  // Comes before ConnectAtStartup because a running service may hold the serial port the
  // connection needs; the close sequence hands it back with mode 1.
  ServiceHandover(ctx, 0);
  // On false the window is not shown here and mainFormLoaded is not set.
  if (!GetRegistrySettings(ctx)) return false;
  TranslateForm(ctx.texts, w);
  ConnectAtStartup(ctx);
  ShowLastShutdown(ctx);
  (void)w.SSTab1.SetCurrentTab(0);
  w.lblBuildNr.SetCaption(std::to_string(MG_VERSION_PATCH));
  if (ctx.settings.upsMonitoring) {
    // Started into the tray: record when monitoring began; the window stays hidden.
    if (RegistryBackend* registry = RequireService(ctx.registry, "registry")) {
      SaveRegistryValue(*registry, kHkeyLocalMachine, kConfigurationKey, "ups_last_start", kRegSz,
                        StoreValue{EventTimeText()});
    }
  } else {
    w.SetVisible(true);
  }
  ctx.shell.mainFormLoaded = true;
  return true;
}

int TraceStatusBar(frmMain& window, std::function<void(const std::string&)> out) {
  // Shared, so the last line survives between calls and copies of the handler see the same one.
  auto last = std::make_shared<std::string>();
  return window.stbStatusBar.Subscribe([&window, out = std::move(out), last] {
    const StatusBar& bar = window.stbStatusBar;
    if (bar.PanelCount() < kPanelConnection) return;
    const std::string line = "status: " + bar.PanelAt(kPanelStatusText).text + " | picture " +
                             std::to_string(bar.PanelAt(kPanelConnection).picture) + " " +
                             bar.PanelAt(kPanelConnection).text;
    // The stored line starts empty and a new one always begins with "status: ", so the first
    // report always passes.
    if (line == *last) return;
    *last = line;
    out(line);
  });
}

}  // namespace mg
