#pragma once
// What the simulated UPS keeps across restarts, as a real UPS keeps its
// parameters in its own memory: the firmware version (an upgrade changes
// it) and every parameter value in the UPS's own units. The program keeps
// it in <machine root>/ups-sim.state when it was given a root (--root or
// $MAINSGUARD_ROOT); without one it keeps nothing.
//
// The file is text, one "key=value" a line; lines starting with "#" and
// empty lines are comments:
//   format=1          first: the layout of the file
//   firmware=02.07    NN.NN
//   TWL=10            one line per parameter keyword (LCS, SDT, ...), an
//   ...               integer from -9999 to 99999; a keyword left out
//                     keeps its factory value
//   end=ok            last: a file cut short lacks it and is refused
// Anything else (an unknown or repeated key, a bad number, a line after
// "end") makes the whole file bad: the UPS then starts from its factory
// values, says why, and keeps a copy of the bad file beside it
// (ups-sim.state.bad); the bad file itself is only replaced by the next
// change.
//
// A change is written whole to a temporary file that is then renamed over
// the old one, so the file is always either the old or the new memory.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "sim/lib/ups_config.h"

namespace mg::sim {

class UpsSimulator;
struct SimOptions;

inline constexpr const char* kUpsMemoryFileName = "ups-sim.state";

struct UpsMemory {
  std::string firmware;
  std::map<std::string, int> values;  // by keyword
  bool operator==(const UpsMemory&) const = default;
};

// The memory of a UPS set up as `config` (the factory values under the
// values the config names).
UpsMemory MemoryOf(const UpsConfig& config);

std::string FormatUpsMemory(const UpsMemory& memory);
// False when the text is not a whole memory file; *why names the line and
// the fault. Keywords the text leaves out get their factory values.
bool ParseUpsMemory(std::string_view text, UpsMemory* out, std::string* why);

// The file for a root given on the command line (else $MAINSGUARD_ROOT,
// passed as envRoot, may be null); empty when neither names one.
std::string UpsMemoryPath(const std::string& optionRoot, const char* envRoot);

// Writes the file atomically (temporary file, flushed, renamed over it).
bool SaveUpsMemory(const std::string& path, const UpsMemory& memory, std::string* error);

// The memory file of the simulator program: read at start-up, written after
// each change the UPS makes to its memory. Messages (a bad file, a file that
// cannot be written) go to `say`, one line each.
class UpsMemoryFile {
 public:
  using Say = std::function<void(const std::string&)>;
  // An empty path keeps nothing.
  UpsMemoryFile(std::string path, Say say);

  // Start-up: puts the stored memory into options->ups, except what the
  // options name themselves (--firmware, --set). With factoryReset the
  // stored memory is ignored and the file rewritten with the factory values
  // (under the options). A missing file is a factory-new UPS.
  void Start(SimOptions* options);
  // Saves the UPS's memory each time a setting or an upgrade changes it.
  void Attach(UpsSimulator& ups);

  const std::string& Path() const { return path_; }

 private:
  void Save(const UpsMemory& memory);
  std::string path_;
  Say say_;
};

}  // namespace mg::sim
