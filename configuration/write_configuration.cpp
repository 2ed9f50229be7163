/*
 * Sends the edited parameters to the UPS one command at a time and runs the apply step around
 * that. ApplyConfigurationToUps either connects and only reads, or writes, pauses, reads back with
 * verification and reads once more. The write records what it sent in the context's upsParameters,
 * and the verifying read compares against that record, so the write has to come first. Buttons,
 * pointer and status line are shared through the context and are put back on the paths that
 * changed them.
 */
#include "configuration/write_configuration.h"

#include <string>
#include <string_view>

#include "configuration/configuration_context.h"
#include "configuration/read_configuration.h"
#include "configuration/ups_parameters.h"
#include "platform/dialogs.h"
#include "platform/pump.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/status_report.h"
#include "protocol/version_gates.h"
#include "protocol/window_buttons.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr int kMsgNotWritten = 1003;
constexpr int kMsgReadBackFailed = 1026;
constexpr int kMsgContinueWith = 1027;
constexpr int kStatusReady = 1107;
constexpr int kStatusWriteFailed = 1108;

struct WriteStep {
  std::int32_t code;
  std::string_view gate;
};

// The UPS takes its parameters in this order; LCS goes last.
constexpr WriteStep kWriteOrder[] = {
    {kCmdTWL, ""},        {kCmdSDT, ""},        {kCmdPOT, ""},        {kCmdPFL, kGate0200},
    {kCmdCTL, kGate0200}, {kCmdCTH, kGate0200}, {kCmdAGE, kGate0200}, {kCmdDIT, kGate0207},
    {kCmdLTL, kGate0207}, {kCmdCCD, kGate0207}, {kCmdRCL, kGate0207}, {kCmdRCH, kGate0207},
    {kCmdLCS, ""},
};

// Without a dialog service the default button of the flags counts as the answer, so callers need
// no separate path.
int ShowBox(ConfigurationContext& ctx, const std::string& text, int flags) {
  return ctx.dialogs ? ctx.dialogs->MessageBox(text, kAppTitle, flags) : DefaultButton(flags);
}

bool PortOpen(const ConfigurationContext& ctx) { return ctx.serial != nullptr && ctx.serial->IsOpen(); }

// Apply and Cancel come back in either case; only OK depends on the outcome.
void EnableApplyButtons(WindowButtons& w, bool ok) {
  w.cmdApply.SetEnabled(true);
  w.cmdCancel.SetEnabled(true);
  w.cmdOK.SetEnabled(ok);
}

}  // namespace

std::vector<std::int32_t> WriteOrderForFirmware(const LinkState& link) {
  std::vector<std::int32_t> order;
  for (const WriteStep& s : kWriteOrder) {
    if (s.gate.empty() || FirmwareVersionAtLeast(link, s.gate)) order.push_back(s.code);
  }
  return order;
}

void WriteUpsConfiguration(ConfigurationContext& ctx) {
  // Starts as false so that a closed port takes the same failure path as an unanswered command.
  bool complete = false;
  // Cleared before the port is tested: if the port is closed, no bits of an earlier write remain
  // for the verifying read to compare.
  if (ctx.upsParameters) ctx.upsParameters->sentInWrite = 0;
  if (PortOpen(ctx)) {
    SetPointer(ctx, kPointerHourglass);
    complete = true;
    for (std::int32_t code : WriteOrderForFirmware(ctx.link)) {
      if (!SendUpsCommand(ctx, code, true)) {
        complete = false;
        break;
      }
    }
  }
  if (complete) {
    SetStatus(ctx, kStatusReady);
  } else {
    ShowBox(ctx, LanguageString(kMsgNotWritten), kMbOk | kMbIconInformation);
    SetStatus(ctx, kStatusWriteFailed);
  }
  // Drops bytes left over from the write, such as a late answer, so that they do not precede the
  // reply to the next command.
  if (ctx.serial) ctx.serial->DiscardInput();
  SetStatus(ctx, kStatusReady);
  SetPointer(ctx, kPointerDefault);
}

void ApplyConfigurationToUps(ConfigurationContext& ctx) {
  if (ctx.buttons == nullptr) return;
  WindowButtons& w = *ctx.buttons;

  if (ctx.link.bootMode || !PortOpen(ctx)) {
    // Connect and show what the UPS holds; an edited window is not written
    // to a UPS whose configuration has not been read over this connection.
    if (!ConnectUps(ctx, true)) return;
    ReadUpsConfiguration(ctx, false);
    SetPointer(ctx, kPointerDefault);
    EnableApplyButtons(w, true);
    w.cmdDefaultValues.SetEnabled(false);
    return;
  }

  if (!ConnectUps(ctx, true)) return;
  SetPointer(ctx, kPointerHourglass);
  w.cmdApply.SetEnabled(false);
  w.cmdCancel.SetEnabled(false);
  w.cmdOK.SetEnabled(false);
  // Taken before the button is disabled, because both exits below restore this state.
  const bool defaultsWereEnabled = w.cmdDefaultValues.Enabled();
  w.cmdDefaultValues.SetEnabled(false);

  if (ctx.configuration.configReadDone) {
    WriteUpsConfiguration(ctx);
    // A plain sleep: no event may start another exchange while the UPS
    // stores what it took.
    if (ctx.pump) ctx.pump->Sleep(kSettleAfterWriteMs);
    ReadUpsConfiguration(ctx, true);
  }

  // This read decides the outcome. It does not verify, so it fails only when reading fails; a
  // value that differs was already reported by the verifying read and does not raise the question
  // again.
  if (!ReadUpsConfiguration(ctx, false)) {
    const std::string question = LanguageString(kMsgReadBackFailed) + "\r\r" +
                                 LanguageString(kMsgContinueWith) + " " + std::string(kAppTitle) +
                                 " ?";
    // Only No stops here; another answer goes on and enables OK.
    if (ShowBox(ctx, question, kMbYesNo | kMbIconInformation) == kIdNo) {
      SetPointer(ctx, kPointerDefault);
      EnableApplyButtons(w, false);
      w.cmdDefaultValues.SetEnabled(defaultsWereEnabled);
      return;
    }
  }
  SetPointer(ctx, kPointerDefault);
  EnableApplyButtons(w, true);
  w.cmdDefaultValues.SetEnabled(defaultsWereEnabled);
}

}  // namespace mg
