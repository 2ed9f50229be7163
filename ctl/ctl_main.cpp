#include "ctl/ctl_main.h"

#include <cstdlib>

#include "ctl/ctl_session.h"
#include "ctl/headless.h"
#include "ctl/verbs.h"
#include "platform/history.h"
#include "platform/linux/serial_io.h"
#include "shell/app_context.h"
#include "shell/main_window_load.h"

namespace mg::ctl {

int RunCtl(const std::vector<std::string>& args, CtlHost& host, std::ostream& out, std::ostream& err) {
  const ParseResult parsed = ParseCtlArgs(args);
  const CtlOptions& o = parsed.options;
  if (!parsed.error.empty()) {
    err << "mainsguardctl: " << parsed.error << " (mainsguardctl --help explains)\n";
    return kExitUsage;
  }
  if (o.help) {
    out << (o.verb.empty() ? GeneralHelp() : VerbHelp(o.verb));
    return kExitOk;
  }
  if (o.verb == "history") {
    const std::unique_ptr<EventHistory> history = host.OpenHistory(o);
    return RunHistory(*history, o, out, err);
  }
  // An image the UPS must not get is refused before the session starts:
  // nothing is opened, nothing sent.
  if (o.verb == "upgrade" && !CheckUpgradeImage(o, err)) return kExitFailure;
  // Lines that cannot be watched matter to monitor and status only, which
  // say so themselves.
  SetMissingLinesNote(false);

  const bool monitor = o.verb == "monitor";
  const std::unique_ptr<CtlRig> made = host.MakeRig(o, err, monitor);
  CtlRig& rig = *made;
  // SIGTERM/SIGINT end the session in order: a running exchange stops at
  // its next step, the port closes, a stopped service gets its port back.
  // During a firmware upgrade the first signal is its Cancel button instead.
  const bool upgrade = o.verb == "upgrade";
  const std::unique_ptr<InterruptWatch> interrupts = host.WatchInterrupts(rig.pump, [&rig, &err, upgrade] {
    if (upgrade) {
      InterruptUpgrade(rig, err);
    } else {
      rig.End();
    }
  });
  // With MAINSGUARD_VERBOSE=1 every change of the status bar is logged (the
  // connection's steps), as the desktop program prints them; the monitor's
  // journal otherwise tells the state changes in words (monitor_journal.h).
  const char* verbose = std::getenv("MAINSGUARD_VERBOSE");
  if (verbose && *verbose && std::string(verbose) != "0") {
    (void)TraceStatusBar(rig.Main(), [&err](const std::string& line) { LogLine(err, "info", line); });
  }
  if (!rig.Start()) return kExitFailure;

  int code = kExitFailure;
  if (o.verb == "status") {
    code = RunStatus(rig, o, out, err);
  } else if (o.verb == "read") {
    code = RunRead(rig, o, out, err);
  } else if (o.verb == "write") {
    code = RunWrite(rig, o, out, err);
  } else if (o.verb == "export") {
    code = RunExport(rig, o, out, err);
  } else if (o.verb == "import") {
    code = RunImport(rig, o, out, err);
  } else if (o.verb == "batteries") {
    code = RunBatteries(rig, o, out, err);
  } else if (upgrade) {
    code = RunUpgrade(rig, o, out, err);
  } else if (monitor) {
    code = RunMonitor(rig, o, out, err);
  }
  out.flush();
  rig.End();
  return code;
}

}  // namespace mg::ctl
