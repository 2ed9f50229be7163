#pragma once
// Start-up and the command line: Main decides between a normal start, the
// command-line help and an immediate end; ExitApplication is the one
// orderly way the program ends. Also the small system helpers other parts
// call.
//
// The command line: the platform description carries it (the app hands in
// argv; RawCommandLineFromArgv joins argv[1..] with single blanks into the
// raw text that GetCommandLineArgs splits), so splitting works on the text after the program name as typed
// (the shell has already removed quotes and collapsed blanks).
//
// Threading: UI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"

namespace mg {

class Form;

inline constexpr int kMaxCommandLineArgs = 10;

// The raw command line (the text after the program's name).
std::string RawCommandLineFromArgv(int argc, const char* const* argv);

// Splits raw at blanks and tabs into at most max arguments (the rest of the
// line is ignored). No quoting, letter case kept. Result as
// ShellState::commandLine.
std::vector<std::string> GetCommandLineArgs(std::string_view raw, int max = kMaxCommandLineArgs);

// How Main (and the argument it acted on) ended.
enum class StartOutcome {
  kEnded,    // nothing is loaded: the process ends now
  kRunning,  // the tray window is loaded: run the event loop until
             // ExitApplication ends it
  kUsageError,  // the command line was not understood: the help was shown
                // and the process ends now with kUsageErrorExitCode
};

// The exit code of a run whose command line was not understood.
inline constexpr int kUsageErrorExitCode = 2;

// Process entry. A second instance (ctx.instance says so) ends at once,
// silently. Otherwise splits ctx.shell.rawCommandLine into
// ctx.shell.commandLine and starts, shows the help or
// ends, as the arguments say.
StartOutcome Main(AppContext& ctx);
// Acts on the argument(s) in ctx.shell.commandLine: "/?", "/RUN", "/DONOTHING" in
// any letter case. Anything else, and more than one argument, is a usage
// error: the help is shown as for "/?" and the outcome says so, so that
// the process can end with kUsageErrorExitCode instead of success.
StartOutcome ProcessCommandLineArgument(AppContext& ctx);
// The help message box: OK only, no icon, kAppTitle as caption.
void ShowCommandLineHelp(AppContext& ctx);
// The help text for a program name, lines broken by CR LF.
std::string CommandLineHelpText(std::string_view programName);
// Normal start: deletes stale temporary files, then loads the tray window
// (which loads the main window).
void StartApplication(AppContext& ctx);
// Removes the tray icon, unloads the main window, then the tray window,
// and ends the run (ctx.hooks.endProcess). A second call does nothing.
// It returns to its caller, which must return at once: the process ends
// when control is back in the event loop.
void ExitApplication(AppContext& ctx);
// Deletes every regular "~*.tmp" file of the temporary directory; files in
// use and all other errors are skipped silently.
void DeleteTempFiles(AppContext& ctx);
// The temporary directory, ending in '/'; the error text when the system's
// answer is longer than 512 characters.
std::string GetTempDirectory(AppContext& ctx);
inline constexpr std::string_view kTempDirectoryError =
    "ERROR: Bitte erh\xC3\xB6hen sie den strBuffer Wert in der Funktion GetTempDirectory im Modul MyModul";

// System helpers. (The machine name and platform type the service
// hand-over asks for are in monitoring/service_handover.h.)
int GetWindowsVersion(AppContext& ctx);
// Placement on the window layer; without a view it does nothing. (Putting
// a window on top is MakeTopmost in monitoring/message_windows.h.)
void CenterForm(AppContext& ctx, Form& form);

}  // namespace mg
