#include "net/nut_status_feed.h"

#include <utility>
#include <vector>

#include "configuration/ups_parameters.h"
#include "monitoring/line_monitor.h"
#include "net/nut_configuration.h"
#include "net/nut_service.h"
#include "platform/serial.h"
#include "protocol/version_gates.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/text_number.h"

namespace mg::nut {

namespace {

// The battery status values the queries keep in the store, under the names
// the server gives them. No standard variable says what these fields mean.
struct StoredReading {
  const char* storeName;
  const char* variable;
  std::string_view gate;
  bool twoMeansReplace;  // the value 2 asks for a new battery
};
constexpr StoredReading kBatteryReadings[] = {
    {"upsBatterySTAT", "mainsguard.battery.status", kGate0200, true},
    {"upsBatteryCMIN", "mainsguard.battery.cmin", kGate0200, false},
    {"upsBatteryCMAX", "mainsguard.battery.cmax", kGate0200, false},
    {"upsResetBatteryStatus", "mainsguard.battery.reset", kGate0207, true},
};
// STAT 2: the battery is worn out; RBS 2: it has reached its change age.
// Both tell the user to replace it, which is NUT's "RB".
constexpr int kReplaceBattery = 2;

bool Connected(AppContext& ctx) {
  const frmMain* w = ctx.main;
  if (w == nullptr || ctx.serial == nullptr || !ctx.serial->IsOpen()) return false;
  const StatusBar& bar = w->stbStatusBar;
  return bar.PanelCount() >= kPanelConnection &&
         bar.PanelAt(kPanelConnection).picture == kPictureConnected;
}

// The UPS configuration the program knows, best source first: what it has
// sent in this run; else the window's parameter controls, which hold what
// was read from the UPS in this run or, before any read, the settings the
// program keeps for this UPS and writes to it with every apply.
UpsParameters KnownConfiguration(AppContext& ctx) {
  if (ctx.upsParameters != nullptr && !ctx.upsParameters->LCS.empty()) return *ctx.upsParameters;
  UpsParameters p;
  const frmMain& w = *ctx.main;
  p.SDT = w.chkSDT.Value() == 1 ? TextToInt(w.txtSDTMin.Text()) * 60 + TextToInt(w.txtSDTSec.Text())
                                : kSdtOff;
  p.PFL = GetPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1]);
  p.LCS = w.txtLCS.Text();
  return p;
}

}  // namespace

UpsStatus CurrentUpsStatus(AppContext& ctx) {
  UpsStatus s;
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return s;
  s.stale = !Connected(ctx);
  s.onBattery = CtsLow(ctx);
  s.lowBattery = CdLow(ctx);
  s.firmware = w->txtFirmware_Version.Text();
  if (!w->txtFirmware_Date.Text().empty()) s.more["mainsguard.firmware.date"] = w->txtFirmware_Date.Text();
  for (auto& [name, value] : ConfigurationVariables(KnownConfiguration(ctx), w->cmbAccuType.Text()))
    s.more[name] = value;
  if (ctx.registry != nullptr && !s.firmware.empty()) {
    for (const StoredReading& r : kBatteryReadings) {
      // Below its gate the firmware never reported the value: a stored one
      // would be another UPS's.
      if (!FirmwareVersionAtLeast(ctx.link, r.gate)) continue;
      const std::string v =
          ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, r.storeName);
      if (v == kNotFound || v.empty()) continue;
      const int n = TextToInt(v);
      s.more[r.variable] = std::to_string(n);
      s.replaceBattery = s.replaceBattery || (r.twoMeansReplace && n == kReplaceBattery);
    }
  }
  return s;
}

std::function<void()> AttachNutStatusFeed(AppContext& ctx, Service& service) {
  auto publish = [&ctx, &service] { service.Status().Publish(CurrentUpsStatus(ctx)); };
  ctx.hooks.upsStatusChanged = publish;
  frmMain* w = RequireService(ctx.main, "main");
  std::vector<std::pair<Control*, int>> watches;
  if (w != nullptr) {
    for (Control* c : std::initializer_list<Control*>{&w->stbStatusBar, &w->txtFirmware_Version,
                                                      &w->txtFirmware_Date})
      watches.emplace_back(c, c->Subscribe(publish));
  }
  publish();
  return [&ctx, watches] {
    ctx.hooks.upsStatusChanged = [] {};
    for (const auto& [control, token] : watches) control->Unsubscribe(token);
  };
}

}  // namespace mg::nut
