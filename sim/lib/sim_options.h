#pragma once
// The command line of mainsguard-ups-sim: what the UPS is, where its port
// appears, and which faults it shows. Kept apart from main() so the parsing
// is tested without starting the program.

#include <string>
#include <vector>

#include "sim/lib/ups_config.h"
#include "sim/lib/ups_lines.h"

namespace mg::sim {

struct SimOptions {
  UpsConfig ups;
  std::string root;          // machine root; empty: the program's default
  std::string port = "COM1"; // the link <root>/ports/<port>
  std::string logFile;       // empty: standard error
  // Network serial server instead of a pty: "HOST:PORT" (HOST a loopback
  // address unless allowRemote; PORT 0 picks a free one).
  std::string listenHost;
  int listenPort = -1;       // -1: no --listen
  bool allowRemote = false;
  std::vector<LineChange> lineScript;  // sorted by time
  bool firmwareGiven = false;  // --firmware: wins over the stored memory
  bool factoryReset = false;   // --factory-reset: the stored memory is ignored and rewritten
  std::string writeImage;      // --write-image FILE: write an upgrade image and end
  bool help = false;
};

// Parses the arguments after the program name. On failure returns false and
// *error says which argument and why; *out is then unspecified.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* out, std::string* error);

// The --help text: every option and fault.
std::string SimHelpText();

}  // namespace mg::sim
