#include "ctl/verbs.h"

#include <filesystem>

#include "settings/config_file.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "configuration/read_configuration.h"
#include "ctl/ctl_session.h"
#include "ctl/ctl_texts.h"
#include "ctl/monitor_journal.h"
#include "ctl/monitor_metrics.h"
#include "ctl/nut_listen.h"
#include "ctl/parameters.h"
#include "protocol/commands.h"
#include "protocol/replies.h"
#include "shell/apply_ok_cancel.h"
#include "shell/file_dialogs.h"
#include "shell/frm_main.h"
#include "monitoring/service_handover.h"
#include "platform/registry.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include <cstdlib>
#include "shell/main_window_load.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg::ctl {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

void Print(std::ostream& out, const Pairs& values, bool json) {
  if (!json) {
    for (const auto& [k, v] : values) out << k << "=" << v << "\n";
    return;
  }
  out << "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << (i ? ", " : "") << JsonString(values[i].first) << ": " << JsonString(values[i].second);
  }
  out << "}\n";
}

// Connected to a UPS with its normal firmware, or a reason on err.
bool RequireUps(CtlRig& rig, std::ostream& err) {
  if (!rig.Connected()) {
    LogLine(err, "error", Tr(kTxtNoAnswer, {rig.PortName()}));
    return false;
  }
  if (rig.Context().link.bootMode) {
    LogLine(err, "error", Tr(kTxtBootLoader, {rig.PortName()}));
    return false;
  }
  return true;
}

}  // namespace

int Finish(CtlRig& rig, int code, std::ostream& err) {
  if (rig.Ended() || rig.Context().ending) {
    LogLine(err, "error", Tr(kTxtInterrupted));
    return kExitFailure;
  }
  if (rig.dialogs.Unanswered()) {
    LogLine(err, "error", Tr(kTxtUnanswered));
    return kExitFailure;
  }
  return code;
}

std::string AbsoluteFile(const CtlOptions& o) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(o.args.empty() ? "" : o.args[0], ec);
  return ec ? std::string() : p.lexically_normal().string();
}

namespace {

constexpr int kMsgConfigLoaded = 1059;
constexpr int kMsgConfigSaved = 1060;

// Whether the boxes shown since the first `since` are exactly the message
// `id` (followed, where it names them, by its details: the file saved).
bool ShownSince(CtlRig& rig, std::size_t since, int id) {
  const std::vector<std::string>& shown = rig.dialogs.Shown();
  return shown.size() == since + 1 && shown.back().rfind(LanguageString(id), 0) == 0;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

int RunStatus(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err) {
  const bool connected = rig.Connected();
  const bool lines = connected && rig.HasModemLines();
  auto level = [&](bool high) { return !lines ? std::string("unknown") : high ? "high" : "low"; };
  Pairs values{{"port", rig.PortName()},
               {"connected", connected ? "yes" : "no"},
               {"bootloader", connected && rig.Context().link.bootMode ? "yes" : "no"},
               {"firmware", connected ? rig.Main().txtFirmware_Version.Text() : ""},
               {"cts", level(lines && rig.serial.CtsHigh())},
               {"cd", level(lines && rig.serial.CdHigh())}};
  Print(out, values, o.json);
  if (!connected) LogLine(err, "error", Tr(kTxtNoAnswer, {rig.PortName()}));
  if (connected && !lines) LogLine(err, "warning", Tr(kTxtNoModemLines, {rig.PortName()}));
  return Finish(rig, connected ? kExitOk : kExitFailure, err);
}

int RunRead(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err) {
  if (!RequireUps(rig, err)) return Finish(rig, kExitFailure, err);
  if (!ReadUpsConfiguration(rig.Context(), false) || !rig.Connected()) {
    LogLine(err, "error", Tr(kTxtReadFailed));
    return Finish(rig, kExitFailure, err);
  }
  if (rig.Context().ending) return Finish(rig, kExitFailure, err);
  Print(out, ReadableValues(rig.Context()), o.json);
  return Finish(rig, kExitOk, err);
}

int RunWrite(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err) {
  (void)out;
  AppContext& ctx = rig.Context();
  frmMain& w = rig.Main();
  std::vector<Assignment> wanted;
  bool upsValues = false;
  for (const std::string& text : o.args) {
    Assignment a;
    std::string why;
    (void)ParseAssignment(text, &a, &why);  // checked by the parser already
    // One rule for every value: what the window would correct is refused
    // here, before anything is stored or sent.
    if (!CheckInputRange(a, &why)) {
      LogLine(err, "error", why);
      return Finish(rig, kExitFailure, err);
    }
    upsValues = upsValues || a.name != "MONITOR";
    wanted.push_back(a);
  }
  if (upsValues) {
    if (!RequireUps(rig, err)) return Finish(rig, kExitFailure, err);
    // The window reads before it lets anyone edit: the values not given keep
    // what the UPS has, and the apply writes only after a read.
    if (!ReadUpsConfiguration(ctx, false) || !rig.Connected()) {
      LogLine(err, "error", Tr(kTxtReadFailedNothingWritten));
      return Finish(rig, kExitFailure, err);
    }
    std::string why;
    if (!CheckChargingCurrent(ctx, wanted, &why)) {
      LogLine(err, "error", why);
      return Finish(rig, kExitFailure, err);
    }
  }
  // With the monitoring service stopped for this command the window shows
  // monitoring unticked; storing that would leave the restarted service
  // with monitoring switched off. Keep what is stored unless MONITOR is given.
  if (ctx.monitor.serviceWasRunning && ctx.registry != nullptr) {
    const std::string stored =
        ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, "chkUPSinstall");
    if (stored != kNotFound) w.chkUPSinstall.SetValue(std::atoi(stored.c_str()) == 1 ? 1 : 0);
  }
  // The current first, then the type: the type's own check then sees the
  // pair as it will be, which CheckChargingCurrent found consistent.
  std::stable_sort(wanted.begin(), wanted.end(), [](const Assignment& a, const Assignment& b) {
    auto rank = [](const Assignment& x) { return x.name == "LCS" ? 0 : x.name == "BATTERY" ? 1 : 2; };
    return rank(a) < rank(b);
  });
  for (const Assignment& a : wanted) {
    std::string why;
    if (!ShowValue(ctx.link, w, a, &why)) {
      LogLine(err, "error", Tr(kTxtNothingWritten, {why}));
      return Finish(rig, kExitFailure, err);
    }
  }
  bool stored = false;
  if (upsValues) {
    ApplySettings(ctx, stored);
  } else {
    // A setting of this PC alone: the window holds the stored settings (no
    // read), and the apply's steps up to the store are all it takes; the
    // window's apply would connect again and read the UPS for nothing.
    CopySettingsFromControls(ctx);
    if (CallHook(ctx.hooks.checkInputValid, "checkInputValid")) {
      const SaveOutcome saved = SaveRegistrySettings(ctx);
      stored = saved.stored;
      if (!stored) LogLine(err, "error", LanguageString(kTextSettingsNotStored));
      if (!saved.autostartError.empty()) LogLine(err, "warning", saved.autostartError);
    }
  }
  if (ctx.ending) return Finish(rig, kExitFailure, err);
  if (!stored) {
    LogLine(err, "error", Tr(kTxtValuesRefused));
    return Finish(rig, kExitFailure, err);
  }
  // The apply read the configuration back: what the window shows now is
  // what the UPS has.
  int failed = 0;
  for (const Assignment& a : wanted) {
    const std::string shown = ShownValue(ctx.link, w, a.name);
    if (shown != a.value) {
      LogLine(err, "error", Tr(kTxtDidNotTake, {a.name, a.value, shown.empty() ? Tr(kTxtNothing) : shown}));
      ++failed;
    }
  }
  if (upsValues && !rig.Connected()) {
    LogLine(err, "error", Tr(kTxtConnectionLost));
    ++failed;
  }
  return Finish(rig, failed == 0 ? kExitOk : kExitFailure, err);
}

int RunMonitor(CtlRig& rig, const CtlOptions& o, std::ostream&, std::ostream& err) {
  LogLine(err, "info", Tr(rig.Connected() ? kTxtMonitoringOn : kTxtMonitoringOnNoUps, {rig.PortName(), rig.root}));
  if (!rig.Context().settings.upsMonitoring) {
    // The same setting decides for the tray monitor; the service does not
    // override what the user chose.
    LogLine(err, "warning", Tr(kTxtMonitoringOff));
  }
  // Serves the hosts that follow this UPS over the network (when asked to);
  // unhooked and stopped when the monitoring has ended.
  const std::unique_ptr<NutMonitorServer> nut = StartNutServer(rig, o, err);
  // Serves the metrics (when asked to), counted by the journal below.
  const std::unique_ptr<MonitorMetrics> metrics = StartMetricsServer(rig, o, err);
  // The state changes in words from here on (after the server: the journal
  // wraps the line hook the server's status feed installs).
  const MonitorJournal journal(rig, err, metrics.get());
  const int code = rig.Run();
  LogLine(err, "info", Tr(kTxtMonitoringEnded));
  return code;
}

int RunExport(CtlRig& rig, const CtlOptions& o, std::ostream&, std::ostream& err) {
  AppContext& ctx = rig.Context();
  const std::string file = AbsoluteFile(o);
  const std::size_t boxes = rig.dialogs.Shown().size();
  rig.fileDialogs.answer = file;
  ProgramFileDialogs files(ctx);
  WriteConfigurationToFile(ctx, files);
  // The export reports its outcome with a message: success only when it
  // said it saved the file (any other box is its failure), and the
  // identifier read back proves it.
  const bool written =
      ShownSince(rig, boxes, kMsgConfigSaved) &&
      rig.profile.GetString(file, kConfigFileSection, kConfigFileIdentifierKey, "", 255) ==
          kConfigFileIdentifier;
  if (!written) LogLine(err, "error", Tr(kTxtExportFailed, {file}));
  return Finish(rig, written ? kExitOk : kExitFailure, err);
}

int RunImport(CtlRig& rig, const CtlOptions& o, std::ostream&, std::ostream& err) {
  AppContext& ctx = rig.Context();
  const std::string file = AbsoluteFile(o);
  // As in the window: the UPS is read before its settings are edited, so
  // the apply writes them (without a UPS the settings are stored only).
  const bool ups = rig.Connected() && ReadUpsConfiguration(ctx, false) && rig.Connected();
  if (ctx.ending) return Finish(rig, kExitFailure, err);
  const std::size_t boxes = rig.dialogs.Shown().size();
  rig.fileDialogs.answer = file;
  // The window's "loaded, apply it to take effect" is not this command's
  // story: it applies at once and says so itself. Any other box is shown.
  rig.dialogs.Hold();
  ProgramFileDialogs files(ctx);
  ReadConfigurationFromFile(ctx, files);
  const bool loaded = ShownSince(rig, boxes, kMsgConfigLoaded);
  rig.dialogs.Release(loaded ? LanguageString(kMsgConfigLoaded) : std::string());
  // Loaded only when the import said so: a refused file says why, and a
  // file that is gone says nothing at all.
  if (!loaded) {
    LogLine(err, "error", Tr(kTxtImportRefused, {file}));
    return Finish(rig, kExitFailure, err);
  }
  bool stored = false;
  ApplySettings(ctx, stored);
  if (!stored) {
    LogLine(err, "error", Tr(kTxtImportValuesRefused));
    return Finish(rig, kExitFailure, err);
  }
  if (!ups) {
    LogLine(err, "warning", Tr(kTxtImportStoredOnly));
  } else {
    LogLine(err, "info", Tr(kTxtImportDone, {file}));
  }
  return Finish(rig, kExitOk, err);
}

int RunBatteries(CtlRig& rig, const CtlOptions&, std::ostream& out, std::ostream& err) {
  const std::vector<BatteryRange> types = BatteryRanges(rig.Context());
  if (types.empty()) {
    LogLine(err, "error", Tr(kTxtNoBatteryTypes));
    return Finish(rig, kExitFailure, err);
  }
  std::size_t width = 0;
  for (const BatteryRange& t : types) width = std::max(width, t.name.size());
  for (const BatteryRange& t : types) {
    out << t.name << std::string(width - t.name.size() + 2, ' ') << "LCS " << t.low << ".." << t.high
        << " mA\n";
  }
  return Finish(rig, kExitOk, err);
}

}  // namespace mg::ctl
