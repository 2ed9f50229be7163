#pragma once
// The command line of mainsguard-ups-sim: what the UPS is, where its port
// appears, and which faults it shows. Kept apart from main() so the parsing
// is tested without starting the program.

#include <string>
#include <vector>

#include "sim/lib/ups_config.h"

namespace mg::sim {

struct SimOptions {
  UpsConfig ups;
  std::string root;          // machine root; empty: the program's default
  std::string port = "COM1"; // the link <root>/ports/<port>
  std::string logFile;       // empty: standard error
  bool help = false;
};

// Parses the arguments after the program name. On failure returns false and
// *error says which argument and why; *out is then unspecified.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* out, std::string* error);

// The --help text: every option and fault.
std::string SimHelpText();

}  // namespace mg::sim
