/*
 * Turns received bytes into logged commands and queued reply bytes. Receive sorts each byte into
 * an ignored run, a command line or a firmware block; a CR passes the line to EndLine, while a
 * full block goes to EndBlock without one. Both build an Answer, let configured faults alter it
 * and give it to Send, which spaces its parts on the pacer. The command's or block's log entry is
 * added last, so its note also tells what the faults did. gone_ and deafUntilUs_ decide whether
 * Receive listens to later bytes.
 */
#include "sim/lib/ups_simulator.h"

#include <algorithm>
#include <cctype>

#include "sim/lib/ups_replies.h"

namespace mg::sim {

namespace {

bool IsHex(unsigned char c) { return std::isxdigit(c) != 0; }

std::string_view ReasonOfKind(ReplyFault::Kind k) {
  switch (k) {
    case ReplyFault::Kind::Silent: return "silent";
    case ReplyFault::Kind::Delay: return "delayed";
    case ReplyFault::Kind::Short: return "short";
    case ReplyFault::Kind::Long: return "long";
    case ReplyFault::Kind::Garble: return "garbled";
  }
  return "";
}

}  // namespace

UpsSimulator::UpsSimulator(UpsConfig config)
    : config_(std::move(config)),
      values_(DefaultValues()),
      firmware_(config_.firmware),
      bootLoader_(config_.bootLoader),
      firmwareIntact_(!config_.bootLoader),
      pacer_(config_.fullSpeed ? 0 : kByteTimeUs19200) {
  // The defaults are already in place, so a configured value replaces its default and a keyword
  // the configuration leaves out keeps it.
  for (const auto& [k, v] : config_.values) values_[k] = v;
  if (config_.upgradeTo.empty()) config_.upgradeTo = "02.07";
}

int UpsSimulator::Value(const std::string& keyword) const {
  auto it = values_.find(keyword);
  return it == values_.end() ? 0 : it->second;
}

bool UpsSimulator::Knows(const char* sinceVersion) const {
  return VersionNumber(firmware_) >= VersionNumber(sinceVersion);
}

// Bytes ignored for the same reason share one entry until it is flushed; a new reason closes the
// run first. Of 200 such bytes, 64 are kept with their times and the note says 200.
void UpsSimulator::Ignore(unsigned char byte, std::int64_t atUs, const char* reason) {
  if (ignoredReason_ != reason) FlushIgnored();
  ignoredReason_ = reason;
  ignored_.kind = LogEntry::Kind::Ignored;
  // Keep the first bytes and the count; a flood must not grow the log.
  if (ignored_.bytes.size() < kMaxCommandBytes) {
    ignored_.bytes.push_back(static_cast<char>(byte));
    ignored_.charUs.push_back(atUs);
  }
  ++ignoredCount_;
}

void UpsSimulator::FlushIgnored() {
  if (ignoredReason_.empty()) return;
  ignored_.note = ignoredReason_ + " (" + std::to_string(ignoredCount_) + " bytes)";
  log_.Add(std::move(ignored_));
  ignored_ = LogEntry{};
  ignoredReason_.clear();
  ignoredCount_ = 0;
}

void UpsSimulator::Receive(unsigned char byte, std::int64_t atUs) {
  if (gone_) return Ignore(byte, atUs, "device gone (fault): ignored");
  if (atUs < deafUntilUs_) return Ignore(byte, atUs, "restarting: ignored");

  // Firmware blocks carry no CR: in a transfer, 152 hexadecimal characters
  // that do not start like a command ("@", "#") make one block.
  const bool blockLine = transfer_ && !line_.empty() && IsHex(static_cast<unsigned char>(line_[0]));
  if (byte == '\r') {
    if (line_.empty() && overflow_ == 0) return Ignore(byte, atUs, "empty line: ignored");
    // The CR's time is recorded but the CR itself is not stored, so charUs ends up longer than
    // bytes.
    lineUs_.push_back(atUs);
    return EndLine(atUs);
  }
  if (byte == '\n' && line_.empty()) return;  // a terminal's CR LF
  if (!ignoredReason_.empty()) FlushIgnored();
  // The first character decides: once a hexadecimal digit has opened a block, whatever follows
  // except a CR is collected. This test must stay ahead of the length limit below, because a
  // block's 152 characters exceed the 64 allowed for a command.
  if (blockLine || (transfer_ && line_.empty() && IsHex(byte))) {
    line_.push_back(static_cast<char>(byte));
    lineUs_.push_back(atUs);
    if (line_.size() == kBlockHexChars) EndBlock();
    return;
  }
  if (line_.size() >= kMaxCommandBytes) {
    ++overflow_;
    return;
  }
  line_.push_back(static_cast<char>(byte));
  lineUs_.push_back(atUs);
}

void UpsSimulator::EndLine(std::int64_t atUs) {
  FlushIgnored();
  LogEntry entry;
  entry.kind = LogEntry::Kind::Command;
  entry.bytes = std::move(line_);
  entry.charUs = std::move(lineUs_);
  const size_t cut = overflow_;
  line_.clear();
  lineUs_.clear();
  overflow_ = 0;
  ++commands_;

  Answer a = cut > 0 ? Unknown("too long (" + std::to_string(cut) + " more bytes dropped)")
                     : Dispatch(entry.bytes);
  std::int64_t startUs = atUs + config_.replyLatencyMs * 1000LL;
  // Dispatch has already run here, so only the reply is withheld. With silentAfter 3 the fourth
  // command is the first to go unanswered; a negative value turns this off.
  if (config_.silentAfter >= 0 && commands_ > config_.silentAfter) {
    a.parts.clear();
    a.note += "; not answered (silent after command " + std::to_string(config_.silentAfter) + ")";
  }
  ApplyReplyFaults(entry.bytes, a, startUs);
  if (commands_ == config_.disappearAt) {
    // keep is the byte budget left for the whole reply: with 5 bytes and parts of 2 and 8, the
    // first part stays whole and the second is cut to 3.
    size_t keep = static_cast<size_t>(std::max(0, config_.disappearKeepBytes));
    for (std::string& p : a.parts) {
      if (p.size() > keep) p.resize(keep);
      keep -= p.size();
    }
    gone_ = true;
    a.restartAfter = false;
    a.note += "; device gone after " + std::to_string(config_.disappearKeepBytes) +
              " reply bytes (fault)";
  }
  Send(startUs, a);
  entry.note = a.note;
  log_.Add(std::move(entry));
}

void UpsSimulator::EndBlock() {
  LogEntry entry;
  entry.kind = LogEntry::Kind::Block;
  entry.bytes = std::move(line_);
  entry.charUs = std::move(lineUs_);
  line_.clear();
  lineUs_.clear();
  Answer a = Block(entry.bytes);
  // NamedBlockIndex gives -1 for a text that names no block, so without the >= 0 check a setting
  // of -1 would match such a text.
  if (config_.disappearAtBlock >= 0 && NamedBlockIndex(entry.bytes) == config_.disappearAtBlock) {
    size_t keep = static_cast<size_t>(std::max(0, config_.disappearAtBlockKeepBytes));
    for (std::string& p : a.parts) {
      if (p.size() > keep) p.resize(keep);
      keep -= p.size();
    }
    gone_ = true;
    a.note += "; device gone after " + std::to_string(config_.disappearAtBlockKeepBytes) +
              " reply bytes (fault)";
  }
  Send(entry.EndUs() + config_.replyLatencyMs * 1000LL, a);
  entry.note = a.note;
  log_.Add(std::move(entry));
}

void UpsSimulator::ApplyReplyFaults(const std::string& text, Answer& a, std::int64_t& startUs) {
  for (ReplyFault& f : config_.replyFaults) {
    // times counts down to 0, which disables the fault; a negative value never runs out. match is
    // compared as a prefix, and an empty one fits every text.
    if (f.times == 0 || text.compare(0, f.match.size(), f.match) != 0) continue;
    // A reply that is already silenced uses up no fault.
    if (a.parts.empty()) break;
    if (f.times > 0) --f.times;
    a.note += "; ";
    a.note += ReasonOfKind(f.kind);
    a.note += " (fault)";
    switch (f.kind) {
      case ReplyFault::Kind::Silent:
        a.parts.clear();
        break;
      case ReplyFault::Kind::Delay:
        startUs += f.amount * 1000LL;
        break;
      case ReplyFault::Kind::Short: {
        size_t cut = static_cast<size_t>(std::max(0, f.amount));
        // Cuts from the end and carries the remainder into earlier parts: 9 bytes off parts of 2
        // and 8 empties the second and leaves 1 byte of the first.
        for (auto p = a.parts.rbegin(); p != a.parts.rend() && cut > 0; ++p) {
          const size_t n = std::min(cut, p->size());
          p->resize(p->size() - n);
          cut -= n;
        }
        break;
      }
      case ReplyFault::Kind::Long:
        a.parts.back().append(static_cast<size_t>(std::max(0, f.amount)), '*');
        break;
      case ReplyFault::Kind::Garble:
        // Scrambles every byte (keywords, digits and line ends alike) while
        // keeping the length, as line noise would.
        for (std::string& p : a.parts)
          for (char& c : p) c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x5A);
        break;
    }
  }
}

void UpsSimulator::Send(std::int64_t startUs, const Answer& a) {
  size_t total = 0;
  for (const std::string& p : a.parts) total += p.size();
  // A device's transmit buffer is small: when the line is this far behind
  // (a flood of junk lines), whole answers are dropped rather than queued.
  if (pacer_.Pending() + total > LinePacer::kMaxPendingBytes) {
    LogEntry e;
    e.kind = LogEntry::Kind::Ignored;
    e.note = "transmit buffer full: answer of " + std::to_string(total) + " bytes dropped";
    log_.Add(std::move(e));
    return;
  }
  std::int64_t t = startUs;
  for (const std::string& p : a.parts) {
    if (p.empty()) continue;
    pacer_.Queue(t, p);
    // The gap counts from the moment the previous part's last byte is due, so a long part pushes
    // the next one back.
    t = pacer_.LastDueUs() + (a.gapMs >= 0 ? a.gapMs : config_.answerGapMs) * 1000LL;
  }
  if (a.restartAfter) deafUntilUs_ = pacer_.LastDueUs() + config_.restartMs * 1000LL;
}

}  // namespace mg::sim
