#pragma once
// The main window's own behaviour beyond load and activation: the first
// steps of its load (style object, language object, close command taken
// away), the input rules and defaults of its settings, the program browse
// button, the refusal of its own close command, and its unload.
//
// The window is put away with OK or Cancel only: it stays loaded for the
// whole run because it owns the serial port and the monitoring timers.
// Its own close command is therefore taken away (no close button where the
// desktop allows it); a close request that still arrives (Alt+F4, a
// desktop that keeps the button) is refused and the status bar says how
// the window is put away instead (text 2000, which adds that monitoring
// carries on, only while tray monitoring is on and OK/Cancel do not end
// the program; else text 3400).
//
// Threading: UI thread only.

namespace mg {

struct AppContext;
class Form;

// Installs every handler of this module on ctx.main: the input rules
// (shell/input_rules.h, including ctx.hooks.checkInputValid), the defaults
// button, the browse buttons of the program path and of the firmware image
// (cmdOpenBinFile_Click with the program's file dialogs), the close-request
// handler and the close sequence run when the program unloads the window.
void AttachMainWindowRules(AppContext& ctx);

// The first steps of the window's load: the style object takes the window
// as its client, the language object (ctx.texts.language) is created, and the close
// command is taken away (RemoveCloseMenuItems).
void Form_LoadFirstSteps(AppContext& ctx);

// Takes the window's own close command away, except on the oldest system
// family (GetWindowsVersion 1), whose menu keeps it.
void RemoveCloseMenuItems(AppContext& ctx, Form& form);

// The program unloads the window (ExitApplication, a reload): asks it with
// the program's reason, which runs the close sequence (ctx.shell.mainActivated
// cleared, DisconnectUps, service hand-over mode 1: a service the load had
// stopped gets its port back), then Form_Unload.
void UnloadMainWindow(AppContext& ctx);

// Releases the style object's client and the language object; closes the serial
// port if it is still open.
void Form_Unload(AppContext& ctx);

// cmdSearchProgramm: an open dialog for programs, starting where the file
// dialog module starts; a chosen file goes into txtExecuteProgramm, a cancel
// changes nothing.
void cmdSearchProgramm_Click(AppContext& ctx);

}  // namespace mg
