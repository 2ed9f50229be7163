/*
 * Turns typed commands and a timed script into levels of the two status lines held in the caller's
 * UpsLines. Typed text is first brought to one spelling and then compared with fixed phrases.
 * Silence commands are recognised separately: ApplyLineCommand answers "silent on" as not
 * understood, so a caller has to try SilenceCommand first.
 */
#include "sim/lib/ups_lines.h"

#include <cctype>

namespace mg::sim {

namespace {

std::string Normalise(std::string_view in) {
  std::string out;
  bool blank = false;
  for (char c : in) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A run of white space is only remembered here and written before the next visible
      // character, which trims both ends: "  CTS   0 " becomes "cts 0".
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

constexpr const char* kHelp =
    "commands: mains off, mains on, critical on, critical off, cts 0|1, cd 0|1, silent on|off, "
    "status, help";

}  // namespace

std::string DescribeLines(const UpsLines& lines) {
  return std::string("cts=") + (lines.cts ? "1" : "0") + " cd=" + (lines.cd ? "1" : "0");
}

std::string ApplyLineCommand(std::string_view command, UpsLines* lines, bool* changed) {
  *changed = false;
  const std::string c = Normalise(command);
  struct Row {
    const char* text;
    bool ctsLine;
    bool high;
  };
  static const Row kRows[] = {
      {"mains off", true, false},   {"mains on", true, true},   {"critical on", false, false},
      {"critical off", false, true}, {"cts 0", true, false},    {"cts 1", true, true},
      {"cd 0", false, false},        {"cd 1", false, true},
  };
  for (const Row& r : kRows) {
    if (c != r.text) continue;
    bool& line = r.ctsLine ? lines->cts : lines->cd;
    *changed = line != r.high;
    // Writes through the reference into the caller's lines, so the description returned next
    // already shows the new level.
    line = r.high;
    return DescribeLines(*lines);
  }
  if (c.empty() || c == "status") return DescribeLines(*lines);
  if (c == "help") return kHelp;
  return "not understood: \"" + c + "\"; " + kHelp;
}

std::optional<bool> SilenceCommand(std::string_view command) {
  const std::string c = Normalise(command);
  if (c == "silent on") return true;
  if (c == "silent off") return false;
  return std::nullopt;
}

bool ApplyDueChanges(const std::vector<LineChange>& script, std::int64_t fromMs, std::int64_t toMs,
                     UpsLines* lines) {
  bool moved = false;
  for (const LineChange& ch : script) {
    // The window leaves out fromMs and includes toMs, so passing each toMs as the next fromMs
    // applies a change exactly once. A change at 0 needs a negative fromMs.
    if (ch.atMs <= fromMs || ch.atMs > toMs) continue;
    bool& line = ch.ctsLine ? lines->cts : lines->cd;
    // Compared step by step: a line that drops and recovers within one window counts as moved
    // although it ends where it began.
    moved = moved || line != ch.high;
    line = ch.high;
  }
  return moved;
}

}  // namespace mg::sim
