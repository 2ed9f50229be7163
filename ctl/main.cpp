// mainsguardctl: the configuration and the monitoring of the UPS without a
// desktop. Parses the command line, sets up the headless Session and runs
// one verb (see ctl/ctl_options.h and ctl/verbs.h).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ctl/ctl_options.h"
#include "ctl/ctl_session.h"
#include "ctl/headless.h"
#include "ctl/verbs.h"
#include "platform/linux/serial_io.h"
#include "platform/linux/termination_signals.h"
#include "shell/app_context.h"
#include "shell/main_window_load.h"

int main(int argc, char** argv) {
  using namespace mg::ctl;
  const ParseResult parsed = ParseCtlArgs(std::vector<std::string>(argv + 1, argv + argc));
  const CtlOptions& o = parsed.options;
  if (!parsed.error.empty()) {
    std::cerr << "mainsguardctl: " << parsed.error << " (mainsguardctl --help explains)\n";
    return kExitUsage;
  }
  if (o.help) {
    std::cout << (o.verb.empty() ? GeneralHelp() : VerbHelp(o.verb));
    return kExitOk;
  }
  // An image the UPS must not get is refused before the session starts:
  // nothing is opened, nothing sent.
  if (o.verb == "upgrade" && !CheckUpgradeImage(o, std::cerr)) return kExitFailure;
  // Lines that cannot be watched matter to monitor and status only, which
  // say so themselves.
  mg::SetMissingLinesNote(false);
  if (!o.root.empty()) setenv("MAINSGUARD_ROOT", o.root.c_str(), 1);

  const bool monitor = o.verb == "monitor";
  CtlRig rig(o, std::cerr, monitor);
  // SIGTERM/SIGINT end the session in order: a running exchange stops at
  // its next step, the port closes, a stopped service gets its port back.
  // During a firmware upgrade the first signal is its Cancel button instead.
  const bool upgrade = o.verb == "upgrade";
  mg::PumpSignalWatch signals(rig.pump, [&rig, upgrade] {
    if (upgrade) {
      InterruptUpgrade(rig, std::cerr);
    } else {
      rig.End();
    }
  });
  // With MAINSGUARD_VERBOSE=1 every change of the status bar is logged (the
  // connection's steps), as the desktop program prints them; the monitor's
  // journal otherwise tells the state changes in words (monitor_journal.h).
  const char* verbose = std::getenv("MAINSGUARD_VERBOSE");
  if (verbose && *verbose && std::string(verbose) != "0") {
    (void)mg::TraceStatusBar(rig.Main(), [](const std::string& line) { LogLine(std::cerr, "info", line); });
  }
  if (!rig.Start()) return kExitFailure;

  int code = kExitFailure;
  if (o.verb == "status") {
    code = RunStatus(rig, o, std::cout, std::cerr);
  } else if (o.verb == "read") {
    code = RunRead(rig, o, std::cout, std::cerr);
  } else if (o.verb == "write") {
    code = RunWrite(rig, o, std::cout, std::cerr);
  } else if (o.verb == "export") {
    code = RunExport(rig, o, std::cout, std::cerr);
  } else if (o.verb == "import") {
    code = RunImport(rig, o, std::cout, std::cerr);
  } else if (o.verb == "batteries") {
    code = RunBatteries(rig, o, std::cout, std::cerr);
  } else if (upgrade) {
    code = RunUpgrade(rig, o, std::cout, std::cerr);
  } else if (monitor) {
    code = RunMonitor(rig, o, std::cout, std::cerr);
  }
  std::cout.flush();
  rig.End();
  return code;
}
