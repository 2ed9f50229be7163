#include "shell/main_window_load.h"

#include <memory>

#include "configuration/read_configuration.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/startup_connection.h"
#include "protocol/version_gates.h"
#include "settings/registry_settings.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/main_window_activate.h"
#include "support/language.h"

namespace mg {

bool LoadMainWindow(AppContext& ctx) {
  if (ctx.main == nullptr) return true;
  frmMain& w = *ctx.main;
  w.MSComm1.Bind(ctx.serial);
  w.BindTimers(ctx.pump);
  SetFirmwareVersionSource(&w.txtFirmware_Version);

  // The globals that start from zero with every load of the window.
  g_lastSentLength = 0;
  g_upsMonitoring = false;
  g_bootMode = false;
  g_connectedOnce = 0;
  g_configReadDone = false;
  g_registryKey = std::string(kConfigurationKey);
  w.ShowTabPictures();

  // The first activation of the shown window reads the UPS configuration.
  if (!w.OnActivate) w.OnActivate = [&ctx] { Form_Activate(ctx); };

  if (!GetRegistrySettings(ctx)) return false;
  TranslateForm(w);
  ConnectAtStartup(ctx);
  (void)w.SSTab1.SetCurrentTab(0);
  if (!g_upsMonitoring) w.SetVisible(true);
  g_mainFormLoaded = true;
  return true;
}

int TraceStatusBar(frmMain& window, std::function<void(const std::string&)> out) {
  auto last = std::make_shared<std::string>();
  return window.stbStatusBar.Subscribe([&window, out = std::move(out), last] {
    const StatusBar& bar = window.stbStatusBar;
    if (bar.PanelCount() < kPanelConnection) return;
    const std::string line = "status: " + bar.PanelAt(kPanelStatusText).text + " | picture " +
                             std::to_string(bar.PanelAt(kPanelConnection).picture) + " " +
                             bar.PanelAt(kPanelConnection).text;
    if (line == *last) return;
    *last = line;
    out(line);
  });
}

}  // namespace mg
