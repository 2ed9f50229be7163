#include "ctl/verbs.h"

#include <filesystem>

#include "settings/config_file.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "configuration/read_configuration.h"
#include "ctl/ctl_session.h"
#include "ctl/nut_listen.h"
#include "ctl/parameters.h"
#include "protocol/commands.h"
#include "protocol/replies.h"
#include "shell/apply_ok_cancel.h"
#include "shell/frm_main.h"
#include "monitoring/service_handover.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include <cstdlib>
#include "shell/main_window_load.h"
#include "support/language.h"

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
    LogLine(err, "error", "the UPS does not answer on " + rig.PortName());
    return false;
  }
  if (g_bootMode) {
    LogLine(err, "error", "the UPS on " + rig.PortName() + " is in its boot loader (waiting for firmware)");
    return false;
  }
  return true;
}

}  // namespace

int Finish(CtlRig& rig, int code, std::ostream& err) {
  if (rig.Ended() || rig.Context().ending) {
    LogLine(err, "error", "interrupted");
    return kExitFailure;
  }
  if (rig.dialogs.Unanswered()) {
    LogLine(err, "error", "a question needed an answer; run again with --yes to answer yes");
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
  const bool lines = connected && rig.serial.HasModemLines();
  auto level = [&](bool high) { return !lines ? std::string("unknown") : high ? "high" : "low"; };
  Pairs values{{"port", rig.PortName()},
               {"connected", connected ? "yes" : "no"},
               {"bootloader", connected && g_bootMode ? "yes" : "no"},
               {"firmware", connected ? rig.Main().txtFirmware_Version.Text() : ""},
               {"cts", level(lines && rig.serial.CtsHigh())},
               {"cd", level(lines && rig.serial.CdHigh())}};
  Print(out, values, o.json);
  if (!connected) LogLine(err, "error", "the UPS does not answer on " + rig.PortName());
  return Finish(rig, connected ? kExitOk : kExitFailure, err);
}

int RunRead(CtlRig& rig, const CtlOptions& o, std::ostream& out, std::ostream& err) {
  if (!RequireUps(rig, err)) return Finish(rig, kExitFailure, err);
  if (!ReadUpsConfiguration(rig.Context(), false) || !rig.Connected()) {
    LogLine(err, "error", "reading the configuration failed");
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
  if (!RequireUps(rig, err)) return Finish(rig, kExitFailure, err);
  // The window reads before it lets anyone edit: the values not given keep
  // what the UPS has, and the apply writes only after a read.
  if (!ReadUpsConfiguration(ctx, false) || !rig.Connected()) {
    LogLine(err, "error", "reading the configuration failed; nothing was written");
    return Finish(rig, kExitFailure, err);
  }
  // With the monitoring service stopped for this command the window shows
  // monitoring unticked; storing that would leave the restarted service
  // with monitoring switched off. Keep what is stored unless MONITOR is given.
  if (g_serviceWasRunning && ctx.registry != nullptr) {
    const std::string stored =
        ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, "chkUPSinstall");
    if (stored != kNotFound) w.chkUPSinstall.SetValue(std::atoi(stored.c_str()) == 1 ? 1 : 0);
  }
  std::vector<Assignment> wanted;
  for (const std::string& text : o.args) {
    Assignment a;
    std::string why;
    (void)ParseAssignment(text, &a, &why);  // checked by the parser already
    if (!ShowValue(w, a, &why)) {
      LogLine(err, "error", why + "; nothing was written");
      return Finish(rig, kExitFailure, err);
    }
    wanted.push_back(a);
  }
  bool stored = false;
  ApplySettings(ctx, stored);
  if (ctx.ending) return Finish(rig, kExitFailure, err);
  if (!stored) {
    LogLine(err, "error", "the values were refused (see above); nothing was stored or written");
    return Finish(rig, kExitFailure, err);
  }
  // The apply read the configuration back: what the window shows now is
  // what the UPS has.
  int failed = 0;
  for (const Assignment& a : wanted) {
    const std::string shown = ShownValue(w, a.name);
    if (shown != a.value) {
      LogLine(err, "error", a.name + "=" + a.value + " did not take: the UPS has " +
                                (shown.empty() ? std::string("nothing") : shown));
      ++failed;
    }
  }
  if (!rig.Connected()) {
    LogLine(err, "error", "the connection to the UPS was lost");
    ++failed;
  }
  return Finish(rig, failed == 0 ? kExitOk : kExitFailure, err);
}

int RunMonitor(CtlRig& rig, const CtlOptions& o, std::ostream&, std::ostream& err) {
  LogLine(err, "info", std::string("monitoring on ") + rig.PortName() + (rig.Connected() ? "" : " (no UPS answers yet)") +
                           ", machine root " + rig.root);
  if (!g_upsMonitoring) {
    // The same setting decides for the tray monitor; the service does not
    // override what the user chose.
    LogLine(err, "warning",
            "monitoring is switched off in the settings: the lines are not watched "
            "(mainsguardctl write MONITOR=on switches it on)");
  }
  // Serves the hosts that follow this UPS over the network (when asked to);
  // unhooked and stopped when the monitoring has ended.
  const std::unique_ptr<NutMonitorServer> nut = StartNutServer(rig, o, err);
  const int code = rig.Run();
  LogLine(err, "info", "monitoring ended");
  return code;
}

int RunExport(CtlRig& rig, const CtlOptions& o, std::ostream&, std::ostream& err) {
  AppContext& ctx = rig.Context();
  const std::string file = AbsoluteFile(o);
  const std::size_t boxes = rig.dialogs.Shown().size();
  rig.fileDialogs.answer = file;
  WriteConfigurationToFile(ctx);
  // The export reports its outcome with a message: success only when it
  // said it saved the file (any other box is its failure), and the
  // identifier read back proves it.
  const bool written =
      ShownSince(rig, boxes, kMsgConfigSaved) &&
      rig.profile.GetString(file, kConfigFileSection, kConfigFileIdentifierKey, "", 255) ==
          kConfigFileIdentifier;
  if (!written) LogLine(err, "error", "the configuration file " + file + " was not written");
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
  ReadConfigurationFromFile(ctx);
  // Loaded only when the import said so: a refused file says why, and a
  // file that is gone says nothing at all.
  if (!ShownSince(rig, boxes, kMsgConfigLoaded)) {
    LogLine(err, "error", "the file " + file + " was refused; nothing was changed");
    return Finish(rig, kExitFailure, err);
  }
  bool stored = false;
  ApplySettings(ctx, stored);
  if (!stored) {
    LogLine(err, "error", "the imported values were refused; nothing was stored or written");
    return Finish(rig, kExitFailure, err);
  }
  if (!ups) LogLine(err, "warning", "no UPS answered: the settings were stored, the UPS was not written");
  return Finish(rig, kExitOk, err);
}

}  // namespace mg::ctl
