/*
 * Keeps a bounded record of received traffic and turns it into query results or a printable line.
 * Add calls the sink before storing, so the sink sees even the entries that the bound later pushes
 * out. Commands and OfKind return copies, which later additions do not change.
 */
#include "sim/lib/command_log.h"

#include <algorithm>
#include <cstdio>

namespace mg::sim {

std::int64_t LogEntry::MinGapUs() const {
  if (charUs.size() < 2) return 0;
  // Starts at the largest value so that the first gap replaces it: arrivals at 100, 350 and 500
  // give gaps of 250 and 150, and the result is 150.
  std::int64_t g = INT64_MAX;
  for (size_t i = 1; i < charUs.size(); ++i) g = std::min(g, charUs[i] - charUs[i - 1]);
  return g;
}

std::int64_t LogEntry::MaxGapUs() const {
  std::int64_t g = 0;
  for (size_t i = 1; i < charUs.size(); ++i) g = std::max(g, charUs[i] - charUs[i - 1]);
  return g;
}

void CommandLog::Add(LogEntry entry) {
  if (sink_) sink_(entry);
  entries_.push_back(std::move(entry));
  // The oldest entries go first. dropped_ plus the entries kept is the number added since the last
  // Clear.
  while (entries_.size() > kMaxEntries) {
    entries_.pop_front();
    ++dropped_;
  }
}

void CommandLog::Clear() {
  entries_.clear();
  dropped_ = 0;
}

std::vector<std::string> CommandLog::Commands() const {
  std::vector<std::string> out;
  for (const LogEntry& e : entries_)
    if (e.kind == LogEntry::Kind::Command) out.push_back(e.bytes);
  return out;
}

std::vector<LogEntry> CommandLog::OfKind(LogEntry::Kind kind) const {
  std::vector<LogEntry> out;
  for (const LogEntry& e : entries_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

std::string CommandLog::Describe(const LogEntry& e) {
  // Indexed by the numeric value of Kind, so the order must match the enum.
  static const char* const kKinds[] = {"command", "block", "ignored"};
  std::string text;
  // Only the text is cut: 250 bytes print as 200 and "...", while the head still says 250.
  const size_t shown = std::min<size_t>(e.bytes.size(), 200);
  for (size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(e.bytes[i]);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      text += esc;
    } else {
      text += static_cast<char>(c);
    }
  }
  if (shown < e.bytes.size()) text += "...";
  char head[160];
  std::snprintf(head, sizeof head, "%.6f %s (%zu bytes) ", static_cast<double>(e.StartUs()) / 1e6,
                kKinds[static_cast<int>(e.kind)], e.bytes.size());
  char gaps[96] = "";
  if (e.charUs.size() >= 2)
    std::snprintf(gaps, sizeof gaps, " gaps %.3f..%.3f ms", static_cast<double>(e.MinGapUs()) / 1e3,
                  static_cast<double>(e.MaxGapUs()) / 1e3);
  return std::string(head) + "\"" + text + "\"" + gaps + ": " + e.note;
}

}  // namespace mg::sim
