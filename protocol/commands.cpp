#include "protocol/commands.h"

#include <algorithm>
#include <optional>

#include "platform/pump.h"
#include "platform/serial.h"
#include "protocol/link_context.h"
#include "protocol/status_controls.h"
#include "protocol/version_gates.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr int kStatusSendingId = 1115;  // "Sending command:"

// How a command's text comes about.
enum class Rule {
  Fixed,      // the wire text as it stands
  Parameter,  // wire text + the setting's value (LinkState::settingValues)
  ReadAll,    // "#READ" from firmware 02.00 on, "#" before
};

struct CommandRow {
  std::int32_t code;
  Rule rule;
  const char* wire;  // Fixed: the whole text; Parameter: the "#XXX=" head
  std::int32_t replyKind;
  std::int32_t limitMs;
};

// The twenty commands. Setting commands are answered by 26 bytes that are
// never read; queries leave their reply for the caller. The probe's short
// limit keeps a connection attempt on a silent port quick.
constexpr CommandRow kCommands[kUpsCommandCount] = {
    // code               rule             wire      reply kind         limit
    {kCmdTWL,           Rule::Parameter, "#TWL=",  SetReply,          5000},
    {kCmdSDT,           Rule::Parameter, "#SDT=",  SetReply,          5000},
    {kCmdPOT,           Rule::Parameter, "#POT=",  SetReply,          5000},
    {kCmdPFL,           Rule::Parameter, "#PFL=",  SetReply,          5000},
    {kCmdCTL,           Rule::Parameter, "#CTL=",  SetReply,          5000},
    {kCmdCTH,           Rule::Parameter, "#CTH=",  SetReply,          5000},
    {kCmdLCS,           Rule::Parameter, "#LCS=",  SetReply,          5000},
    {kCmdBatteryStatus, Rule::Fixed,     "#BCR?",  BatteryReply,      5000},
    {kCmdProbe,         Rule::Fixed,     "@#",     TwoByteReply,      100},
    {kCmdReadAll,       Rule::ReadAll,   "#READ",  ReadReply,         5000},
    {kCmdIdentity,      Rule::Fixed,     "@swrd",  IdentityReply,     5000},
    {kCmdBootIdentity,  Rule::Fixed,     "@vubp#", IdentityReply,     5000},
    {kCmdAGE,           Rule::Parameter, "#AGE=",  SetReply,          5000},
    {kCmdCCD,           Rule::Parameter, "#CCD=",  SetReply,          5000},
    {kCmdRCL,           Rule::Parameter, "#RCL=",  SetReply,          5000},
    {kCmdRCH,           Rule::Parameter, "#RCH=",  SetReply,          5000},
    {kCmdExtendedRead,  Rule::Fixed,     "#RHDM",  ExtendedReadReply, 5000},
    {kCmdDIT,           Rule::Parameter, "#DIT=",  SetReply,          5000},
    {kCmdLTL,           Rule::Parameter, "#LTL=",  SetReply,          5000},
    {kCmdRBS,           Rule::Parameter, "#RBS=",  SetReply,          5000},
};

std::optional<std::string> ValueOf(LinkContext& ctx, std::int32_t code, bool hold) {
  if (ctx.link.settingValues == nullptr) return std::nullopt;
  return ctx.link.settingValues->SettingValue(code, hold);
}

}  // namespace

std::int32_t ReplyBytes(const LinkState& link, std::int32_t kind) {
  switch (kind) {
    case OldReadReply: return 58;
    case ReadReply: return 116;
    case IdentityReply: return 39;
    case SetReply: return 26;
    case EightByteReply: return 8;
    case SameLengthReply: return link.lastSentLength;
    case TwoByteReply: return 2;
    case BatteryReply: return 42;
    case BlockReply: return 110;
    case ExtendedReadReply: return 80;
    default: return -1;
  }
}

bool BuildUpsCommand(LinkContext& ctx, std::int32_t code, BuiltCommand& out) {
  if (code < 0 || code >= kUpsCommandCount) return false;
  const CommandRow& row = kCommands[code];
  out = BuiltCommand{row.wire, {}, row.replyKind, row.limitMs};
  switch (row.rule) {
    case Rule::Fixed:
      return true;
    case Rule::ReadAll:
      // Older firmware knows only the short read of the first block.
      if (!FirmwareVersionAtLeast(ctx.link, kGate0200)) {
        out.wire.assign(1, '#');  // (assign: GCC 12 warns falsely on = "#")
        out.replyKind = OldReadReply;
      }
      return true;
    case Rule::Parameter: {
      const auto value = ValueOf(ctx, code, false);
      if (!value) return false;
      out.wire += *value;
      // The status literal is the wire text after a blank.
      out.status.assign(1, ' ');
      out.status.append(out.wire);
      return true;
    }
  }
  return false;
}

bool SendCommandText(LinkContext& ctx, std::string_view text, bool omitTerminator,
                     bool noPacing) {
  SerialLink* link = ctx.serial;
  Pump* pump = ctx.pump;
  if (link == nullptr || pump == nullptr || !link->IsOpen() || ctx.ending) return false;
  link->DiscardInput();
  link->DiscardOutput();
  ctx.link.lastSentLength = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  for (char c : text) {
    pump->ProcessEvents();
    // The program began to end while this command was on its way: the
    // rest of it would go to a port that is closing.
    if (ctx.ending) return false;
    link->Write(std::string_view(&c, 1));
    if (!noPacing) pump->Sleep(kCharacterPauseMs);
  }
  if (!omitTerminator) link->Write("\r");
  // The drain has no limit of its own: the link empties its buffer or drops
  // it on a line error, and a port closed meanwhile reports 0. The 1 ms
  // sleep keeps the loop from spinning while a byte (0.5 ms at 19200 baud)
  // is on its way, and lets virtual time move in tests.
  while (link->OutputCount() > 0) {
    pump->ProcessEvents();
    pump->Sleep(1);
  }
  return true;
}

bool WaitForReply(LinkContext& ctx, std::int32_t kind, std::int32_t limitMs) {
  SerialLink* link = ctx.serial;
  Pump* pump = ctx.pump;
  if (link == nullptr || pump == nullptr) return false;
  const std::int32_t expected = ReplyBytes(ctx.link, kind);
  if (expected < 0) return false;
  limitMs = std::min(limitMs, kMaxReplyLimitMs);
  // Elapsed time is read from the clock rather than counted in passes, so
  // events that run during a pass count towards the limit: the wait never
  // ends before limitMs, and never runs much beyond it either.
  const std::int64_t start = pump->NowMs();
  std::int64_t elapsed = 0;
  while (link->InputCount() < expected && elapsed < limitMs && !ctx.ending) {
    pump->ProcessEvents();
    pump->Sleep(kReplyPassMs);
    elapsed = pump->NowMs() - start;
  }
  // An end of the program during the wait gives up at once: the port is
  // closing, and every exchange after this one fails without waiting.
  const bool complete = !ctx.ending && link->InputCount() >= expected && elapsed < limitMs;
  if (complete && ctx.exchanges != nullptr) ctx.exchanges->ReplyComplete(elapsed);
  return complete;
}

bool SendUpsCommand(LinkContext& ctx, std::int32_t code, bool force) {
  if (!force && ctx.link.commandsInProgress > 0) return false;
  ++ctx.link.commandsInProgress;
  bool ok = false;
  BuiltCommand cmd;
  if (BuildUpsCommand(ctx, code, cmd)) {
    if (!cmd.status.empty()) {
      if (ctx.status != nullptr) {
        ctx.status->ShowPanelText(kPanelStatusText, LanguageString(kStatusSendingId) + cmd.status);
      }
      (void)ValueOf(ctx, code, true);
    }
    SendCommandText(ctx, cmd.wire, false, false);
    ok = WaitForReply(ctx, cmd.replyKind, cmd.limitMs);
  }
  --ctx.link.commandsInProgress;
  return ok;
}

}  // namespace mg
