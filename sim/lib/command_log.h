#pragma once
// What the simulated UPS received: every command with the arrival time of
// each of its bytes (so tests can check order, exact bytes and the pause
// between characters), every firmware block, and everything it ignored.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace mg::sim {

struct LogEntry {
  enum class Kind { Command, Block, Ignored };
  Kind kind = Kind::Command;
  std::string bytes;                 // as received; the closing CR not included
  std::vector<std::int64_t> charUs;  // arrival of each byte (a command's CR last)
  std::string note;                  // what the device made of it

  // Smallest and largest pause between consecutive bytes; 0 with < 2 bytes.
  std::int64_t MinGapUs() const;
  std::int64_t MaxGapUs() const;
  std::int64_t StartUs() const { return charUs.empty() ? 0 : charUs.front(); }
  std::int64_t EndUs() const { return charUs.empty() ? 0 : charUs.back(); }
};

class CommandLog {
 public:
  // At most this many entries are kept; older ones are dropped (and counted).
  static constexpr size_t kMaxEntries = 20000;

  void Add(LogEntry entry);
  void Clear();
  const std::deque<LogEntry>& Entries() const { return entries_; }
  // The text of every Command entry, in order.
  std::vector<std::string> Commands() const;
  std::vector<LogEntry> OfKind(LogEntry::Kind kind) const;
  std::int64_t Dropped() const { return dropped_; }
  // Called with each entry as it is added (the program writes its log file so).
  void SetSink(std::function<void(const LogEntry&)> sink) { sink_ = std::move(sink); }

  // One printable line: time in seconds, kind, the bytes with control and
  // high bytes as \xNN, the pause range between characters, and the note.
  static std::string Describe(const LogEntry& entry);

 private:
  std::deque<LogEntry> entries_;
  std::int64_t dropped_ = 0;
  std::function<void(const LogEntry&)> sink_;
};

}  // namespace mg::sim
