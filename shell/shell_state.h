#pragma once
// The per-run state of start-up, the main window's life and its input
// rules. One record per Session (AppContext::shell); a new Session starts
// with a fresh one.
//
// Threading: UI thread only.

#include <optional>
#include <string>
#include <vector>

namespace mg {

struct ShellState {
  // Set by the first activation of the main window; cleared when it closes.
  bool mainActivated = false;
  // Set at the end of the main window's load; the tray window ignores mouse
  // actions before.
  bool mainFormLoaded = false;
  // The raw command line (the text after the program's name), as the
  // platform description gave it.
  std::string rawCommandLine;
  // The arguments Main split from it, indices 1..n (n <= 10); element 0
  // exists and is empty.
  std::vector<std::string> commandLine = std::vector<std::string>(1);
  // ExitApplication ran: a second call does nothing.
  bool exitRan = false;
  // When the alarm-time warning was last shown, in seconds of the program's
  // clock. Empty until the first one, so the first warning always shows.
  std::optional<double> lastAlarmWarning;
};

}  // namespace mg
