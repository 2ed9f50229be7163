#pragma once
// The connection the main window makes once it has loaded, and again after
// every apply: quietly (no message boxes), then the two line evaluations,
// and the tray icon of the state it found.
//
// Threading: UI thread only.

namespace mg {

struct AppContext;

// 1. Unless the monitoring service was running at load or the UPS is known
//    to be in its boot loader: DTR off, ConnectUps without messages (tray
//    icon 3 / 1402 when it connects while tray monitoring is on), then the CTS
//    and CD evaluations (ctx.hooks).
// 2. With the service running (and no boot loader): ConnectUps without
//    messages; when it connects the main window is shown, as the program
//    then serves as a configuration tool.
// 3. Afterwards, with ctx.link.bootMode (possibly from the probe just made): tray
//    icon 4 / 1403.
// Whether the service was running comes from ctx.hooks.serviceWasRunning.
void ConnectAtStartup(AppContext& ctx);

}  // namespace mg
