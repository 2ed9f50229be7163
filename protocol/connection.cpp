#include "protocol/connection.h"

#include "platform/dialogs.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/firmware_info_controls.h"
#include "protocol/link_context.h"
#include "protocol/port_controls.h"
#include "protocol/replies.h"
#include "protocol/status_controls.h"
#include "protocol/status_report.h"
#include "protocol/version_gates.h"
#include "support/language.h"
#include "support/text_number.h"

namespace mg {

namespace {

// Language strings of this module.
constexpr int kMsgNoConnectionOnPort = 1001;
constexpr int kMsgConfigNotRead = 1002;
constexpr int kMsgNoIdentity = 1009;
constexpr int kMsgReadUnanswered = 1010;
constexpr int kMsgPortInUse = 1011;
constexpr int kMsgPortInUseWhy = 1012;
constexpr int kMsgPortInUseName = 1013;
constexpr int kMsgPortInUseAdvice = 1014;
constexpr int kMsgNoSuchPort = 1015;
constexpr int kMsgNoAnswer = 1016;
constexpr int kMsgCheckCable = 1017;
constexpr int kMsgCheckPower = 1018;
constexpr int kMsgCheckPort = 1019;
constexpr int kMsgCheckPortWorks = 1020;
constexpr int kMsgPortError = 1021;
constexpr int kMsgBootLoaderTooOld = 1056;
constexpr int kStatusSearching = 1100;
constexpr int kStatusConnected = 1101;
constexpr int kStatusOpening = 1102;
constexpr int kStatusNoConnection = 1103;
constexpr int kStatusDisconnected = 1104;
constexpr int kStatusCommunicating = 1106;
constexpr int kStatusReady = 1107;
constexpr int kPanelNotConnected = 1113;
constexpr int kPanelConnected = 1114;
constexpr int kStatusBootLoader = 1116;
constexpr int kTipStarted = 1400;
constexpr int kTipNoConnection = 1401;
constexpr int kTipMonitoring = 1402;

constexpr char kCr[] = "\r";

void SetConnectionPanel(LinkContext& ctx, int picture, int textId) {
  if (!ctx.statusBar) return;
  ctx.statusBar->stbStatusBar.SetPanelPicture(kPanelConnection, picture);
  ctx.statusBar->stbStatusBar.SetPanelText(kPanelConnection, LanguageString(textId));
}

void SetTray(LinkContext& ctx, int icon, int tipId) {
  if (ConnectionEvents* events = RequireService(ctx.connectionEvents, "connectionEvents")) {
    events->ShowTrayState(icon, tipId);
  }
}

void ShowBox(LinkContext& ctx, const std::string& text, int icon) {
  if (ctx.dialogs) ctx.dialogs->MessageBox(text, kAppTitle, kMbOk | icon);
}

std::string PortName(const LinkContext& ctx) {
  return ctx.ports ? ctx.ports->cmbCOMPorts.Text() : std::string();
}

void CloseIfOpen(SerialLink& link) {
  if (link.IsOpen()) link.Close();
}

// The "does not answer" checklist that the no-answer and no-such-port
// messages share.
std::string NoAnswerChecklist(const std::string& port) {
  return LanguageString(kMsgNoAnswer) + kCr + kCr + LanguageString(kMsgCheckCable) + " " + port +
         kCr + LanguageString(kMsgCheckPower) + kCr + LanguageString(kMsgCheckPort) + " " + port +
         " " + LanguageString(kMsgCheckPortWorks);
}

std::string NoConnectionHead(const SerialLink& link) {
  return LanguageString(kMsgNoConnectionOnPort) + std::to_string(ComPortNumber(link.PortName())) + kCr + kCr;
}

// The failed ends of a connection attempt whose port did open: the probe
// went unanswered (N) or the read command did (F).
bool FailAfterOpen(LinkContext& ctx, bool showErrors, bool probeAnswered) {
  SerialLink& link = *ctx.serial;
  if (showErrors) {
    const std::string port = PortName(ctx);
    std::string text = NoConnectionHead(link);
    if (probeAnswered) {
      text += LanguageString(kMsgReadUnanswered) + kCr + kCr + std::string(kChecklistNoOtherProgram) +
              port + kCr + std::string(kChecklistAdministrator) + kCr + "3. " + port + " " +
              std::string(kChecklistInstalled);
    } else {
      text += NoAnswerChecklist(port);
    }
    ShowBox(ctx, text, kMbIconError);
    CloseIfOpen(link);
  }
  SetStatus(ctx, kStatusNoConnection);
  SetConnectionPanel(ctx, kPictureNotConnected, kPanelNotConnected);
  SetTray(ctx, 2, kTipNoConnection);
  return false;
}

// The port could not be opened.
bool ErrorPath(LinkContext& ctx, bool showErrors, const SerialError& error) {
  SerialLink& link = *ctx.serial;
  SetConnectionPanel(ctx, kPictureNotConnected, kPanelNotConnected);
  CloseIfOpen(link);
  link.DiscardInput();
  SetPointer(ctx, kPointerDefault);
  if (showErrors) {
    const std::string port = PortName(ctx);
    std::string text;
    if (error.number == kSerialErrBadPort) {
      // The description names what was not found: the device behind the
      // port link, or the network serial server that could not be reached.
      text = LanguageString(kMsgNoSuchPort) + kCr;
      if (!error.description.empty()) text += error.description + kCr;
      text += kCr + NoAnswerChecklist(port);
    } else if (error.number == kSerialErrPortInUse) {
      text = LanguageString(kMsgPortInUse) + kCr + kCr + LanguageString(kMsgPortInUseWhy) + kCr +
             kCr + LanguageString(kMsgPortInUseName) + " " + port + kCr +
             LanguageString(kMsgPortInUseAdvice);
    } else {
      text = LanguageString(kMsgPortError) + error.description;
    }
    ShowBox(ctx, text, kMbIconError);
  }
  SetTray(ctx, 2, kTipNoConnection);
  SetStatus(ctx, kStatusNoConnection);
  return false;
}

std::string TrimBlanks(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// Reply bytes are Latin-1; the window shows UTF-8.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Up to n characters of t from the 1-based column `from` (fewer, or none,
// where t ends sooner).
std::string_view Mid(std::string_view t, std::size_t from, std::size_t n) {
  if (from == 0 || from > t.size()) return {};
  return t.substr(from - 1, n);
}

}  // namespace



bool ConnectUps(LinkContext& ctx, bool showErrors) {
  if (ctx.serial == nullptr) return false;
  SerialLink& link = *ctx.serial;
  SetPointer(ctx, kPointerHourglass);
  SetStatus(ctx, kStatusOpening);
  CloseIfOpen(link);
  const SerialError opened = link.Open(PortName(ctx));
  if (!opened.ok()) return ErrorPath(ctx, showErrors, opened);
  SetStatus(ctx, kStatusSearching);

  bool result = false;
  if (ProbeUps(ctx) == kProbeNoAnswer) {
    result = FailAfterOpen(ctx, showErrors, false);
  } else if (ctx.link.bootMode) {
    // A boot loader that does not identify itself has been disconnected by
    // BootModeIdentify (port closed, message shown, disconnected state
    // displayed). Reporting that as a connection would tell the caller -
    // the firmware upgrade above all - that it may talk to a closed port,
    // so the attempt ends as a failed one instead.
    if (BootModeIdentify(ctx)) {
      SetConnectionPanel(ctx, kPictureConnected, kPanelConnected);
      SetStatus(ctx, kStatusBootLoader);
      result = true;
    } else {
      SetStatus(ctx, kStatusNoConnection);
    }
  } else if (!SendUpsCommand(ctx, kCmdReadAll, true)) {
    // The read reply is not looked at: its arrival proves the UPS answers.
    result = FailAfterOpen(ctx, showErrors, true);
  } else {
    if (ctx.link.connectedOnce == 0 && ReadFirmwareIdentity(ctx, 0)) {
      if (ConnectionEvents* events = RequireService(ctx.connectionEvents, "connectionEvents")) {
        events->ReadBatteryStatus(true);
        events->ReadResetBatteryStatus(true);
      }
    }
    ConnectionEvents* events = RequireService(ctx.connectionEvents, "connectionEvents");
    const bool monitoring = events != nullptr && events->UpsMonitoringOn();
    SetTray(ctx, monitoring ? 3 : 1, monitoring ? kTipMonitoring : kTipStarted);
    SetConnectionPanel(ctx, kPictureConnected, kPanelConnected);
    SetStatus(ctx, kStatusConnected);
    ctx.link.connectedOnce = 1;
    result = true;
  }
  link.DiscardInput();
  SetPointer(ctx, kPointerDefault);
  return result;
}

void DisconnectUps(LinkContext& ctx) {
  if (ctx.serial) {
    CloseIfOpen(*ctx.serial);
    ctx.serial->DiscardInput();
  }
  SetTray(ctx, 2, kTipNoConnection);
  SetConnectionPanel(ctx, kPictureNotConnected, kPanelNotConnected);
  SetStatus(ctx, kStatusDisconnected);
}

bool ReadFirmwareIdentity(LinkContext& ctx, std::int32_t mode) {
  if (mode != 0 && mode != 1) return false;
  if (!SendUpsCommand(ctx, mode == 0 ? kCmdIdentity : kCmdBootIdentity, true)) return false;
  const std::string t = TrimBlanks(ReadReplyText(ctx));
  // "V:" in any letter case; without it the layout is read from column 0.
  std::size_t p = 0;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if ((t[i] == 'V' || t[i] == 'v') && t[i + 1] == ':') {
      p = i + 1;
      break;
    }
  }
  const std::string version = TrimBlanks(Mid(t, p + 2, 5));
  std::string shown = version;
  if (t.find("UPG") != std::string::npos) {
    shown = "UPG " + version;
  } else if (t.find("USV") != std::string::npos) {
    shown = "USV " + version;
  }
  if (ctx.firmwareInfo) {
    ctx.firmwareInfo->txtFirmware_Version.SetText(Latin1ToUtf8(shown));
    // The date goes in as sent, blanks included.
    ctx.firmwareInfo->txtFirmware_Date.SetText(Latin1ToUtf8(Mid(t, p + 8, 8)));
  }
  return true;
}

bool BootModeIdentify(LinkContext& ctx) {
  SetStatus(ctx, kStatusCommunicating);
  bool result = false;
  if (!ReadFirmwareIdentity(ctx, 1)) {
    ShowBox(ctx, LanguageString(kMsgConfigNotRead) + LanguageString(kMsgNoIdentity),
            kMbIconInformation);
    DisconnectUps(ctx);
  } else {
    SetStatus(ctx, kStatusReady);
    result = true;
  }
  if (FirmwareVersionAtLeast(ctx.link, "02.00")) {
    if (ctx.firmwareInfo) ctx.firmwareInfo->fraFirmWareUpdate.SetVisible(true);
  } else {
    if (ctx.firmwareInfo) ctx.firmwareInfo->fraFirmWareUpdate.SetVisible(false);
    // String 1056: once per run.
    if (!ctx.link.bootLoaderTooOldShown) {
      ctx.link.bootLoaderTooOldShown = true;
      ShowBox(ctx, LanguageString(kMsgBootLoaderTooOld), kMbIconInformation);
    }
  }
  return result;
}

}  // namespace mg
