#pragma once
// The simulated UPS, independent of how bytes reach it: fed the bytes the
// program sent, one at a time with their arrival time, it parses commands
// (a command ends at CR), answers each with a reply of its kind's exact byte
// count, keeps what the setting commands set, runs the firmware upgrade
// dialogue, and queues its reply bytes at line pace. Transports (the
// in-process loopback device, the pty program) move the due bytes.
//
// Behaviour towards bad input, as a device's:
// - a bare CR is ignored; a line feed before a command is skipped;
// - an unknown command, or a known one the firmware does not have yet, is
//   answered like "@#": CR LF then "?err02" CR LF (normal firmware) or
//   "err000" CR LF (boot loader);
// - a command longer than 64 bytes is cut there (the rest is counted and
//   dropped) and then treated as unknown; bytes without a CR just wait;
// - a setting with a value the UPS cannot take gets its 26-byte answer with
//   "rejected" and the value is not kept;
// - while the UPS restarts (after "#upgr" and "@nwst#") it hears nothing.
// Everything ignored is written to the log with the reason.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/lib/command_log.h"
#include "sim/lib/line_pacer.h"
#include "sim/lib/ups_config.h"
#include "sim/lib/upgrade_receiver.h"

namespace mg::sim {

// The block index a 152-character block text names (its offset / 64), or
// -1 when the text names none.
int NamedBlockIndex(const std::string& hex);

class UpsSimulator {
 public:
  static constexpr size_t kMaxCommandBytes = 64;

  explicit UpsSimulator(UpsConfig config = {});

  // One byte that fully arrived at atUs (times must not go backwards).
  void Receive(unsigned char byte, std::int64_t atUs);
  // Writes pending ignored bytes to the log as one entry (transports call
  // this after each batch of received bytes).
  void FlushIgnored();

  // Reply bytes that have arrived at the program's end by nowUs.
  std::string TakeDue(std::int64_t nowUs) { return pacer_.TakeDue(nowUs); }
  std::int64_t NextDueUs() const { return pacer_.NextDueUs(); }
  // Drops reply bytes not yet sent (the far end went away).
  void DropPendingReplies() { pacer_.Clear(); }

  const CommandLog& Log() const { return log_; }
  CommandLog& Log() { return log_; }

  // State, for tests and the program's options.
  bool BootLoader() const { return bootLoader_; }
  const std::string& Firmware() const { return firmware_; }
  int Value(const std::string& keyword) const;
  void SetValue(const std::string& keyword, int value) { values_[keyword] = value; }
  const std::map<std::string, int>& Values() const { return values_; }
  // Called after a setting command or an upgrade changed what the UPS keeps
  // in its memory (the values and the firmware version); not for a setting
  // that leaves the value as it was.
  void SetMemoryListener(std::function<void()> listener) { memoryChanged_ = std::move(listener); }
  bool Gone() const { return gone_; }
  int CommandsReceived() const { return commands_; }
  const UpgradeReceiver& Upgrade() const { return receiver_; }
  UpsConfig& Config() { return config_; }

 private:
  struct Answer {
    std::vector<std::string> parts;  // sent with answerGapMs between them
    std::string note;
    bool restartAfter = false;  // deaf for restartMs once the answer is out
    int gapMs = -1;             // between the parts; -1: answerGapMs
  };

  void EndLine(std::int64_t atUs);
  void EndBlock();
  Answer Dispatch(const std::string& text);
  Answer DispatchNormal(const std::string& text);
  Answer DispatchBootLoader(const std::string& text);
  Answer Setting(const std::string& text);
  Answer Block(std::string hex);
  Answer Unknown(const std::string& why);
  void ApplyReplyFaults(const std::string& text, Answer& a, std::int64_t& startUs);
  void Send(std::int64_t startUs, const Answer& a);
  void Ignore(unsigned char byte, std::int64_t atUs, const char* reason);
  bool Knows(const char* sinceVersion) const;
  void MemoryChanged() {
    if (memoryChanged_) memoryChanged_();
  }

  UpsConfig config_;
  std::map<std::string, int> values_;
  std::string firmware_;
  bool bootLoader_;
  bool firmwareIntact_;  // the normal firmware can start (no half-done upgrade)
  bool transfer_ = false;
  bool gone_ = false;
  std::int64_t deafUntilUs_ = 0;
  int commands_ = 0;

  std::string line_;
  std::vector<std::int64_t> lineUs_;
  size_t overflow_ = 0;

  LogEntry ignored_;
  std::string ignoredReason_;
  size_t ignoredCount_ = 0;

  UpgradeReceiver receiver_;
  std::map<int, int> blockArrivals_;
  LinePacer pacer_;
  CommandLog log_;
  std::function<void()> memoryChanged_;
};

}  // namespace mg::sim
