#pragma once
// The main window's load as far as the program can run it today: the
// per-load globals, the settings, the translation, the connection at
// start-up, then shown (or left hidden while tray monitoring is on).
// The window's full lifecycle (first activation, tabs, close) builds on
// this.
//
// Threading: UI thread only.

#include <functional>
#include <string>

namespace mg {

struct AppContext;
class frmMain;

// Runs the load on ctx.main, whose handlers and bindings the Session has
// installed. false when the settings load ended the run (the fatal battery
// list case): the caller stops.
bool LoadMainWindow(AppContext& ctx);

// Calls out(line) with "status: <panel 2> | picture <n> <panel 3>" each time
// the status bar changes to a different line; for the program's
// MAINSGUARD_VERBOSE output. Returns the subscription token.
int TraceStatusBar(frmMain& window, std::function<void(const std::string&)> out);

}  // namespace mg
