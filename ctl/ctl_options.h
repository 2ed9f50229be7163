#pragma once
// The command line of mainsguardctl:
//
//   mainsguardctl [--root DIR] [--port COMn] [--yes] VERB [ARGS...]
//
// Options come before the verb; after it only the verb's own arguments.
// Exit statuses: 0 success, 1 failure (UPS silent, verification failed,
// bad file, a question nobody answered), 2 usage error.

#include <cstdint>
#include <string>
#include <vector>

namespace mg::ctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct CtlOptions {
  std::string root;     // empty: the machine root rules
  std::string port;     // "COM1".."COM9"; empty: the stored port
  bool yes = false;     // questions are answered Yes (or OK, Retry)
  bool help = false;    // --help: general help, or the verb's with a verb
  std::string verb;
  bool json = false;    // status, read, history
  // history --since YYYY-MM-DD: the local midnight that day began, as Unix
  // time in ms (0: from the first event on).
  std::int64_t sinceMs = 0;
  std::vector<std::string> args;  // write: NAME=VALUE; upgrade/export/import: FILE
  // monitor: --nut-listen was given (then it wins over the stored setting),
  // with its addresses in order; none given: loopback only.
  bool nutListenGiven = false;
  std::vector<std::string> nutListen;
  // monitor: --metrics-listen, as --nut-listen.
  bool metricsListenGiven = false;
  std::vector<std::string> metricsListen;
};

struct ParseResult {
  CtlOptions options;
  std::string error;  // non-empty: a usage error, one line without the program name
};

// Parses argv[1..]. A verb this build does not have is a usage error.
ParseResult ParseCtlArgs(const std::vector<std::string>& args);

// The help texts: the general one, and one per verb ("" for an unknown verb).
std::string GeneralHelp();
std::string VerbHelp(const std::string& verb);

// The verbs this build offers, and those it names but cannot run yet.
bool IsKnownVerb(const std::string& verb);
bool IsAvailableVerb(const std::string& verb);

}  // namespace mg::ctl
