#pragma once
// The UPS's command set: how a command text goes on the line, the twenty
// commands the program sends, and the wait for a reply of known length.
//
// Frame: the command's characters, one byte each, then one carriage return.
// Every character is followed by a 30 ms pause (the UPS reads slowly); the
// UPS answers with a reply whose byte count the reply kind fixes. Success of
// an exchange means exactly that the expected count arrived in time; the
// reply itself is left in the receive buffer for the caller (replies.h).
//
// Every wait here lets pending events run (timers, comm events, clicks), so
// another exchange can start while one waits. The link state's
// commandsInProgress keeps non-forced commands out of a running exchange;
// forced ones nest.
//
// Threading: UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace mg {

struct LinkContext;
struct LinkState;

// Reply kinds: each fixes the byte count of a complete reply.
enum ReplyKind : std::int32_t {
  OldReadReply = 0,       // 58 bytes: "#" (read all below firmware 02.00)
  ReadReply = 1,          // 116: "#READ"
  IdentityReply = 2,      // 39: "@swrd", "@vubp#"
  SetReply = 3,           // 26: every setting command
  EightByteReply = 4,     // 8: second part of the probe; firmware upgrade
  SameLengthReply = 5,    // lastSentLength: the upgrade's echo
  TwoByteReply = 6,       // 2: "@#"
  BatteryReply = 7,       // 42: "#BCR?"
  BlockReply = 8,         // 110: firmware upgrade
  ExtendedReadReply = 9,  // 80: "#RHDM"
};

// Byte count of a kind (SameLengthReply: link's current lastSentLength);
// -1 for a number that is no kind.
std::int32_t ReplyBytes(const LinkState& link, std::int32_t kind);

// Command codes, as callers name them.
enum UpsCommandCode : std::int32_t {
  kCmdTWL = 0, kCmdSDT = 1, kCmdPOT = 2, kCmdPFL = 3, kCmdCTL = 4, kCmdCTH = 5,
  kCmdLCS = 6, kCmdBatteryStatus = 7, kCmdProbe = 8, kCmdReadAll = 9,
  kCmdIdentity = 10, kCmdBootIdentity = 11, kCmdAGE = 12, kCmdCCD = 13,
  kCmdRCL = 14, kCmdRCH = 15, kCmdExtendedRead = 16, kCmdDIT = 17,
  kCmdLTL = 18, kCmdRBS = 19,
};
inline constexpr std::int32_t kUpsCommandCount = 20;

// The pause after each character of a command, and the pass of a reply wait.
inline constexpr int kCharacterPauseMs = 30;
inline constexpr int kReplyPassMs = 5;
// Waits are counted in a 16-bit millisecond counter by the UPS protocol's
// design; a longer limit is cut to this.
inline constexpr std::int32_t kMaxReplyLimitMs = 32767;

// What SendUpsCommand would put on the line for a code, as it stands now.
struct BuiltCommand {
  std::string wire;         // the text before the carriage return
  std::string status;       // panel 2 text after string 1115; "" for queries
  std::int32_t replyKind = 0;
  std::int32_t limitMs = 0;
};

// Builds the command of `code` from the setting values bound to the link
// (ctx.link.settingValues: the main window's controls and the battery
// catalogue) and the firmware version, without sending or storing anything.
// false for a code outside 0..19 and for a setting command that has nothing
// to send: a battery-type command while no battery type is selected (or
// there is no main window / catalogue), or no setting values bound.
bool BuildUpsCommand(LinkContext& ctx, std::int32_t code, BuiltCommand& out);

// Writes one command on ctx.serial. false (nothing written, nothing changed)
// when the port is closed. Otherwise: discards both buffers, sets
// ctx.link.lastSentLength, writes each character after letting events run
// and, unless noPacing, pauses 30 ms after it; then the carriage return
// unless omitTerminator; then lets events run until the transmit buffer is empty
// (no time limit: the link's contract is that it drains or drops). true.
// While the program is ending (ctx.ending, also when it starts during the
// write) the rest of the text is not written and the result is false.
bool SendCommandText(LinkContext& ctx, std::string_view text, bool omitTerminator,
                     bool noPacing);

// Told of each reply that came complete in time (LinkContext::exchanges),
// on the UI thread: `ms` from the wait's start, the command being sent.
class ExchangeObserver {
 public:
  virtual ~ExchangeObserver() = default;
  virtual void ReplyComplete(std::int64_t ms) = 0;
};

// Waits until the receive buffer holds the byte count of `kind`, in passes
// that let events run and sleep 5 ms. The time is read from the pump's
// clock, so time spent in events counts: no wait ends before limitMs, and a
// reply that is complete is seen within one pass. true exactly when the
// count is there while less than limitMs have passed. Reads and discards
// nothing; a complete reply is told to ctx.exchanges. An unknown kind
// returns false at once. An end of the program
// (ctx.ending) ends the wait at once with false.
bool WaitForReply(LinkContext& ctx, std::int32_t kind, std::int32_t limitMs);

// Builds, shows, sends command `code` and waits for its reply. true exactly
// when the reply's byte count arrived in time. false at once (nothing sent,
// counter untouched) when force is false and another exchange runs; false
// for an unknown code or a battery-type command without a selected type
// (nothing sent, no status, no field stored); false when the reply did not
// come. ctx.link.commandsInProgress counts the call while it runs. Setting
// commands put string 1115 + their status literal in panel 2 and have the
// setting values hold the value (ctx.link.settingValues) before sending. On a closed port the full
// limit is still waited (no reply can arrive).
bool SendUpsCommand(LinkContext& ctx, std::int32_t code, bool force);

}  // namespace mg
