#include "shell/startup.h"

#include <cctype>

#include "platform/dialogs.h"
#include "platform/system.h"
#include "shell/tray_window.h"

namespace mg {

namespace {

std::string ToUpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string RawCommandLineFromArgv(int argc, const char* const* argv) {
  std::string raw;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) raw += ' ';
    raw += argv[i] ? argv[i] : "";
  }
  return raw;
}

std::vector<std::string> GetCommandLineArgs(std::string_view raw, int max) {
  std::vector<std::string> args(1);  // element 0 stays empty
  bool inside = false;
  for (char c : raw) {
    if (c == ' ' || c == '\t') {
      inside = false;
      continue;
    }
    if (!inside) {
      if (static_cast<int>(args.size()) - 1 >= max) break;  // the rest is ignored
      args.emplace_back();
      inside = true;
    }
    args.back() += c;
  }
  return args;
}

StartOutcome Main(AppContext& ctx) {
  if (ctx.instance && !ctx.instance->TryAcquire()) return StartOutcome::kEnded;
  ctx.shell.commandLine = GetCommandLineArgs(ctx.shell.rawCommandLine, kMaxCommandLineArgs);
  const std::size_t n = ctx.shell.commandLine.size() - 1;
  if (n == 0) {
    StartApplication(ctx);
    return StartOutcome::kRunning;
  }
  if (n == 1) return ProcessCommandLineArgument(ctx);
  ShowCommandLineHelp(ctx);  // no window was loaded: the program ends
  return StartOutcome::kUsageError;
}

StartOutcome ProcessCommandLineArgument(AppContext& ctx) {
  // Only one argument reaches here; the first one decides.
  const std::vector<std::string>& args = ctx.shell.commandLine;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string arg = ToUpperAscii(args[i]);
    if (arg == "/RUN") {
      StartApplication(ctx);
      return StartOutcome::kRunning;
    }
    if (arg == "/DONOTHING") return StartOutcome::kEnded;
    ShowCommandLineHelp(ctx);  // "/?" and anything else
    return arg == "/?" ? StartOutcome::kEnded : StartOutcome::kUsageError;
  }
  return StartOutcome::kEnded;
}

std::string CommandLineHelpText(std::string_view programName) {
  const std::string name(programName);
  return name + "\r\n\r\n" +
         "Syntax:    " + name + "  [ /? | /RUN | /DONOTHING]\r\n\r\n" +
         "/?           Show this screen\r\n" +
         "/RUN         Start this Software\r\n" +
         "/DONOTHING   Don't start this Software";
}

void ShowCommandLineHelp(AppContext& ctx) {
  if (!ctx.dialogs) return;
  const std::string name = ctx.system ? ctx.system->ProgramName() : std::string("mainsguard");
  ctx.dialogs->MessageBox(CommandLineHelpText(name), kAppTitle, kMbOk);
}

void StartApplication(AppContext& ctx) {
  CallHook(ctx.hooks.openServices, "openServices");
  DeleteTempFiles(ctx);
  if (ctx.trayWindow) ctx.trayWindow->Load();
}

void ExitApplication(AppContext& ctx) {
  // The tray menu, OK/Cancel and a termination signal can all end the
  // program; only the first one runs the close sequence.
  if (ctx.shell.exitRan) return;
  ctx.shell.exitRan = true;
  // Waits further up the stack (a reply wait, a countdown) see this and
  // stop instead of talking to a port that is about to close.
  ctx.ending = true;
  if (ctx.trayWindow) ctx.trayWindow->RemoveFromTray();
  CallHook(ctx.hooks.unloadMainWindow, "unloadMainWindow");
  if (ctx.trayWindow) ctx.trayWindow->Unload();
  CallHook(ctx.hooks.endProcess, "endProcess", 0);
}

void DeleteTempFiles(AppContext& ctx) {
  if (!ctx.system) return;
  const std::string dir = GetTempDirectory(ctx);
  // The error text of GetTempDirectory is no directory; a relative path
  // would search the current directory instead of the temporary one.
  if (dir.empty() || dir.front() != '/') return;
  for (const std::string& name : ctx.system->ListFiles(dir, "~*.tmp")) {
    ctx.system->DeleteFile(dir + name);  // a file in use stays; go on
  }
}

std::string GetTempDirectory(AppContext& ctx) {
  if (!ctx.system) return std::string(kTempDirectoryError);
  std::string dir = ctx.system->TempDirectory();
  if (dir.size() > 512) return std::string(kTempDirectoryError);
  if (const auto nul = dir.find('\0'); nul != std::string::npos) dir.resize(nul);
  const auto first = dir.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = dir.find_last_not_of(' ');
  return dir.substr(first, last - first + 1);
}

int GetWindowsVersion(AppContext& ctx) { return ctx.system ? ctx.system->WindowsVersion() : 0; }

void CenterForm(AppContext& ctx, Form& form) {
  CallHook(ctx.hooks.centerForm, "centerForm", form);
}

}  // namespace mg
