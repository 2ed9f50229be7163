// What the simulated UPS answers to each command, in normal firmware and in
// its boot loader, including the firmware upgrade dialogue.
#include <algorithm>
#include <cstdlib>

#include "sim/lib/ups_replies.h"
#include "sim/lib/ups_simulator.h"

namespace mg::sim {

namespace {

// "@#" is no command for either firmware: the UPS answers with its error
// text, CR LF first and the text a moment later (the program reads twice).
const char* const kNormalErrorHead = "\r\n";
const char* const kNormalErrorText = "?err02\r\n";
const char* const kBootErrorText = "err000\r\n";

const char* const kSendIt = "sendit\r\n";
const char* const kResend = "resend\r\n";
const char* const kEndeOk = "endeok\r\n";

}  // namespace

// Both firmwares answer a probe and an unknown command in this one form, so only the text after
// the CR LF tells which of them is running. Head and text are separate parts, which lets the
// answer gap fall between them.
UpsSimulator::Answer UpsSimulator::Unknown(const std::string& why) {
  Answer a;
  a.parts = {kNormalErrorHead, bootLoader_ ? kBootErrorText : kNormalErrorText};
  a.note = why + ": answered " + (bootLoader_ ? "err000" : "err02");
  return a;
}

// bootLoader_ alone picks the command set. A command that flips it, "#upgr" or "@nwst#", is still
// answered from the old set, and the next command is read by the new one.
UpsSimulator::Answer UpsSimulator::Dispatch(const std::string& text) {
  return bootLoader_ ? DispatchBootLoader(text) : DispatchNormal(text);
}

UpsSimulator::Answer UpsSimulator::DispatchNormal(const std::string& text) {
  Answer a;
  auto reply = [&](std::string bytes, std::string note) {
    a.parts = {std::move(bytes)};
    a.note = std::move(note);
    return a;
  };
  if (text == "@#") return Unknown("probe");
  if (text == "@swrd")
    return reply(BuildIdentity("USV", config_.model, firmware_, config_.date), "identity");
  if (text == "#") return reply(BuildKeywordReply(OldReadLayout(), values_), "read first block");
  // On firmware older than the version named, the Knows test fails, nothing further down matches
  // and the command ends at the last return as unknown.
  if (text == "#READ" && Knows("02.00"))
    return reply(BuildKeywordReply(ReadLayout(), values_), "read all");
  if (text == "#RHDM" && Knows("02.07"))
    return reply(BuildKeywordReply(ExtendedReadLayout(), values_), "read second block");
  if (text == "#BCR?" && Knows("02.00"))
    return reply(BuildKeywordReply(BatteryLayout(), values_), "battery status");
  if (text == "#upgr" && Knows("02.00")) {
    // The UPS restarts into its boot loader and waits for the image.
    bootLoader_ = true;
    a.parts = {"#upgr\r\n"};
    a.note = "upgrade request: restarting into the boot loader";
    a.restartAfter = true;
    return a;
  }
  // "#TWL=060" splits into keyword TWL and value 060. The size test comes first to keep text[4]
  // inside the string; an empty value passes here and is rejected by ParseSettingValue.
  if (text.size() >= 5 && text[0] == '#' && text[4] == '=') return Setting(text);
  return Unknown("unknown command");
}

UpsSimulator::Answer UpsSimulator::Setting(const std::string& text) {
  const std::string kw = text.substr(1, 3);
  const std::string valueText = text.substr(5);
  const auto& rules = SettingRules();
  auto rule = std::find_if(rules.begin(), rules.end(),
                           [&](const SettingRule& r) { return kw == r.keyword; });
  if (rule == rules.end() || !Knows(rule->sinceVersion)) return Unknown("unknown setting");
  Answer a;
  const auto v = ParseSettingValue(kw, valueText);
  // The reply depends only on whether the value parsed. It is built before the refused fault is
  // looked at, so a refused keyword is still answered "accepted" while the old value stays.
  a.parts = {BuildSetReply(kw, valueText, v.has_value())};
  if (!v) {
    a.note = "set " + kw + ": value rejected, not kept";
  } else if (config_.refused.count(kw) != 0) {
    a.note = "set " + kw + ": refused (fault), still " + std::to_string(Value(kw));
  } else if (kw == "RBS") {
    // RBS works as an action: the one value it takes is OFF, and it clears STAT along with itself.
    // Both old values are compared first, so resetting a clear status reports no memory change.
    const bool change = Value("RBS") != 0 || Value("STAT") != 0;
    values_["RBS"] = 0;
    values_["STAT"] = 0;
    a.note = "battery status reset";
    if (change) MemoryChanged();
  } else {
    const bool change = Value(kw) != *v;
    values_[kw] = *v;
    a.note = "set " + kw + " = " + std::to_string(*v);
    if (change) MemoryChanged();
  }
  return a;
}

UpsSimulator::Answer UpsSimulator::DispatchBootLoader(const std::string& text) {
  Answer a;
  if (text == "@#") return Unknown("probe");
  if (text == "@vubp#") {
    a.parts = {BuildIdentity("UPG", config_.model, firmware_, config_.date)};
    a.note = "boot loader identity";
    return a;
  }
  if (text == "@uprd#") {
    // Echo, then ready for block 0.
    transfer_ = true;
    // A new start drops the blocks and arrival counts of an earlier attempt. firmwareIntact_ is
    // left alone, because nothing counts as overwritten until a block has been accepted.
    receiver_.Reset();
    blockArrivals_.clear();
    a.parts = {text, kSendIt};
    a.note = "upgrade start: sendit";
    return a;
  }
  if (text == "@nwst#") {
    transfer_ = false;
    // The version changes only here, once the whole image has been found good. The reset then
    // empties the receiver, so a later "@nwst#" does not install the same image again.
    if (receiver_.ImageGood()) {
      const bool change = firmware_ != config_.upgradeTo;
      firmware_ = config_.upgradeTo;
      firmwareIntact_ = true;
      receiver_.Reset();
      if (change) MemoryChanged();
    }
    a.parts = {text};
    a.restartAfter = true;
    // One accepted block of an abandoned transfer is enough to make this false, and the device
    // then comes back in its boot loader until a whole image gets through.
    if (firmwareIntact_) {
      bootLoader_ = false;
      a.note = "restart: normal firmware " + firmware_;
    } else {
      a.note = "restart: no complete firmware, staying in the boot loader";
    }
    return a;
  }
  return Unknown("unknown command");
}

// Reads only the offset, so that faults can be matched before the receiver judges the record. The
// first eight characters hold it: 00000040 is 64, block 1, while 00020000 is 131072, just past the
// image, and gives -1.
int NamedBlockIndex(const std::string& hex) {
  if (hex.size() != kBlockHexChars) return -1;
  const unsigned long offset = std::strtoul(hex.substr(0, 8).c_str(), nullptr, 16);
  if (offset % kBlockDataBytes != 0 || offset >= static_cast<unsigned long>(kImageBytes)) return -1;
  return static_cast<int>(offset / kBlockDataBytes);
}

UpsSimulator::Answer UpsSimulator::Block(std::string hex) {
  Answer a;
  a.gapMs = config_.blockGapMs;
  int index = -1;
  // Faults are keyed by the block index the record names (offset / 64).
  {
    const int named = NamedBlockIndex(hex);
    const int arrival = ++blockArrivals_[named];
    for (BlockFault& f : config_.blockFaults) {
      if (f.block != named || f.times == 0) continue;
      // Positive counts run down in config_ itself, 0 marks a spent fault and -1 is never reduced.
      // A new "@uprd#" does not bring a spent fault back.
      if (f.times > 0) --f.times;
      const std::string nth = " (arrival " + std::to_string(arrival) + ", fault)";
      switch (f.kind) {
        case BlockFault::Kind::Silent:
          a.note = "block " + std::to_string(named) + " not answered" + nth;
          return a;
        case BlockFault::Kind::Resend:
          a.parts = {hex, kResend};
          a.note = "block " + std::to_string(named) + " resend" + nth;
          return a;
        case BlockFault::Kind::BadChecksum:
          // The break leaves only the switch, so the damaged record goes on to the receiver, whose
          // own checksum test turns it down.
          hex[20] = hex[20] == '0' ? '1' : '0';  // a data byte damaged on the way in
          break;
      }
    }
  }
  // Copied after any damage, so the sender gets back the record as the device received it.
  const std::string echo = hex;
  const auto verdict = receiver_.Take(hex, &index);
  if (verdict != UpgradeReceiver::Verdict::Accepted) {
    a.parts = {echo, kResend};
    a.note = std::string("block ") + std::to_string(index) +
             (verdict == UpgradeReceiver::Verdict::BadChecksum ? ": checksum wrong, resend"
                                                               : ": not a block record, resend");
    return a;
  }
  // From the first accepted block on, the old firmware counts as overwritten; only a good image at
  // "@nwst#" makes this true again.
  firmwareIntact_ = false;
  // Block 2047 is answered "endeok" whenever its own record is accepted, even if earlier blocks
  // are still missing. Whether the image is installed is decided at "@nwst#".
  if (index == kBlockCount - 1) {
    // The last block: done; the closing text tells how the image came out.
    a.parts = {echo, kEndeOk, BuildClosingText(receiver_.Summary())};
    a.note = "last block: endeok; " + receiver_.Summary();
    return a;
  }
  a.parts = {echo, kSendIt};
  a.note = "block " + std::to_string(index) + " written: sendit";
  return a;
}

}  // namespace mg::sim
