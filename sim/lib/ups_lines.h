#pragma once
// The UPS's two status lines as the network simulator drives them: CTS low
// on a mains failure, CD low in the critical state. Changed on a script
// (times after the first client connected) and by commands typed on the
// simulator's standard input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mg::sim {

struct UpsLines {
  bool cts = true;  // high: mains present
  bool cd = true;   // high: not critical
};

// One scripted change: at atMs after the first client connected.
struct LineChange {
  std::int64_t atMs = 0;
  bool ctsLine = true;  // false: the CD line
  bool high = true;
};

// Applies one typed command to lines. Commands (case-insensitive, blanks
// around them ignored):
//   mains off | mains on        CTS low | high
//   critical on | critical off  CD low | high
//   cts 0|1, cd 0|1             the line itself
//   status, help, an empty line change nothing
// Returns the answer to print (the new state, the help, or why the command
// was not understood); *changed tells whether a line moved.
std::string ApplyLineCommand(std::string_view command, UpsLines* lines, bool* changed);

// "silent on" | "silent off" (same spelling rules): true when the UPS is to
// stop answering from its next command on, false when it is to answer
// again; nothing for any other command. The lines keep moving either way:
// a UPS whose serial side has hung still drives them.
std::optional<bool> SilenceCommand(std::string_view command);

// "cts=1 cd=0": the state as the status answer and the log show it.
std::string DescribeLines(const UpsLines& lines);

// The changes due in (fromMs, toMs], applied to lines in time order (the
// script must be sorted by atMs). true when one of them moved a line.
bool ApplyDueChanges(const std::vector<LineChange>& script, std::int64_t fromMs, std::int64_t toMs,
                     UpsLines* lines);

}  // namespace mg::sim
