#include "configuration/read_configuration.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "configuration/battery_catalogue.h"
#include "configuration/battery_window.h"
#include "configuration/configuration_context.h"
#include "configuration/parameter_values.h"
#include "configuration/ups_parameters.h"
#include "configuration/ups_settings_controls.h"
#include "platform/dialogs.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/firmware_info_controls.h"
#include "protocol/replies.h"
#include "protocol/status_report.h"
#include "protocol/version_gates.h"
#include "support/language.h"
#include "support/text_number.h"

namespace mg {

namespace {

constexpr int kMsgConfigNotRead = 1002;
constexpr int kMsgNoIdentity = 1009;
constexpr int kStatusReading = 1105;
constexpr int kStatusCommunicating = 1106;
constexpr int kStatusReady = 1107;

void ShowBox(ConfigurationContext& ctx, const std::string& text, int icon) {
  if (ctx.dialogs) ctx.dialogs->MessageBox(text, kAppTitle, kMbOk | icon);
}

void MirrorNumber(ConfigurationContext& ctx, UpsParam p, std::int32_t value) {
  if (ctx.mirror) ctx.mirror->MirrorNumber(ParamInfo(p).mirror, static_cast<long long>(value));
}

bool EqualsIgnoringCase(char a, char b) {
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return up(a) == up(b);
}

// Index of the first occurrence of code in the reply, letter case ignored.
std::size_t FindCode(std::string_view reply, std::string_view code) {
  if (code.empty() || reply.size() < code.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + code.size() <= reply.size(); ++i) {
    bool hit = true;
    for (std::size_t k = 0; k < code.size() && hit; ++k) hit = EqualsIgnoringCase(reply[i + k], code[k]);
    if (hit) return i;
  }
  return std::string_view::npos;
}

// The value field ReplyField reads for a code: kParameterFieldWidth
// characters, six after the code's first character (column 6 of the reply
// when the code is missing).
std::string_view FieldText(std::string_view reply, std::string_view code) {
  const std::size_t at = FindCode(reply, code);
  const std::size_t start = at == std::string_view::npos ? 5 : at + 6;
  if (start >= reply.size()) return {};
  return reply.substr(start, kParameterFieldWidth);
}

// True when the field begins (after the blanks ReplyField skips and an
// optional sign) with a digit, or a point and a digit.
bool FieldHoldsNumber(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n')) ++i;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  if (i < field.size() && field[i] == '.') ++i;
  return i < field.size() && field[i] >= '0' && field[i] <= '9';
}

// A reply counts as a configuration block when at least one of its codes
// occurs and every field due holds a number. A single missing code is no
// error (its value comes from column 6, as the UPS's reader has always
// done), but line noise or a reply to some other command would otherwise
// read as zeros: the window would show them, the store would mirror them,
// and the next Apply would send them to the UPS. Such a reply is therefore
// treated like one that never came.
bool UsableBlock(std::string_view reply, std::initializer_list<UpsParam> params) {
  bool anyCode = false;
  for (UpsParam p : params) {
    const std::string_view code = ParamInfo(p).code;
    if (FindCode(reply, code) != std::string_view::npos) anyCode = true;
    if (!FieldHoldsNumber(FieldText(reply, code))) return false;
  }
  return anyCode;
}

std::int32_t Field(std::string_view reply, UpsParam p) {
  return ReplyField(reply, ParamInfo(p).code, kParameterFieldWidth);
}

// Sends a read command (forced) and takes its reply; empty when the reply
// did not come in time.
bool ReadBlock(ConfigurationContext& ctx, std::int32_t code, std::string& reply) {
  if (!SendUpsCommand(ctx, code, true)) return false;
  reply = ReadReplyText(ctx);
  return true;
}

// A time parameter on its check box and minute/second boxes: the off
// marker clears the box and leaves the texts; any other value is split and
// ticks the box.
void ShowTime(CheckBox& on, TextBox& minutes, TextBox& seconds, std::int32_t value,
              std::int32_t offMarker) {
  if (value == offMarker) {
    on.SetValue(0);
    return;
  }
  const TimeTexts t = SplitTime(value);
  minutes.SetText(t.minutes);
  seconds.SetText(t.seconds);
  on.SetValue(1);
}

class Reader {
 public:
  Reader(ConfigurationContext& ctx, bool verify)
      : ctx_(ctx), w_(*ctx.upsSettings), info_(*ctx.firmwareInfo), verify_(verify) {}

  bool Run();

 private:
  // In verification mode: one box per difference in a value the last write
  // sent, and the read fails.
  void Check(bool differs, UpsParam p) {
    if (!verify_ || !differs) return;
    if (ctx_.upsParameters == nullptr || !SentInWrite(*ctx_.upsParameters, p)) return;
    ShowBox(ctx_, LanguageString(ParamInfo(p).checkStringId), kMbIconInformation);
    result_ = false;
  }
  void FailRead() {
    ShowBox(ctx_, LanguageString(kMsgConfigNotRead), kMbIconError);
    DisconnectUps(ctx_);
    result_ = false;
  }
  void FirstBlock(std::string_view reply, bool fw0200);
  void SecondBlock(std::string_view reply);
  void SelectBatteryType();

  ConfigurationContext& ctx_;
  UpsSettingsControls& w_;
  FirmwareInfoControls& info_;
  const bool verify_;
  const UpsParameters sent_ = {};
  UpsReadValues v_;
  bool result_ = true;
};

void Reader::FirstBlock(std::string_view reply, bool fw0200) {
  const UpsParameters& sent = ctx_.upsParameters ? *ctx_.upsParameters : sent_;

  // Times: compared before the window changes.
  v_.TWL = Field(reply, UpsParam::TWL);
  Check(v_.TWL != sent.TWL, UpsParam::TWL);
  ShowTime(w_.chkTWL, w_.txtTWLMin, w_.txtTWLSec, v_.TWL, kTwlOff);

  v_.SDT = Field(reply, UpsParam::SDT);
  Check(v_.SDT != sent.SDT, UpsParam::SDT);
  ShowTime(w_.chkSDT, w_.txtSDTMin, w_.txtSDTSec, v_.SDT, kSdtOff);

  // LCS: the text the window now shows against the text that was sent.
  v_.LCS = Field(reply, UpsParam::LCS);
  w_.txtLCS.SetText(std::to_string(LcsFromUpsValue(v_.LCS)));
  Check(w_.txtLCS.Text() != sent.LCS, UpsParam::LCS);

  v_.POT = Field(reply, UpsParam::POT);
  Check(v_.POT != sent.POT, UpsParam::POT);
  ShowTime(w_.chkPOT, w_.txtPOTMin, w_.txtPOTSec, v_.POT, kPotOff);

  if (!fw0200) return;
  v_.PFL = Field(reply, UpsParam::PFL);
  ShowPowerFailLevel(w_.optPowerFailLevel[0], w_.optPowerFailLevel[1], v_.PFL);
  Check(v_.PFL != sent.PFL, UpsParam::PFL);

  v_.CTL = Field(reply, UpsParam::CTL);
  Check(v_.CTL != sent.CTL, UpsParam::CTL);
  v_.CTH = Field(reply, UpsParam::CTH);
  Check(v_.CTH != sent.CTH, UpsParam::CTH);
  v_.TMP = Field(reply, UpsParam::TMP);
  v_.AGE = Field(reply, UpsParam::AGE);
  Check(v_.AGE != sent.AGE, UpsParam::AGE);
  MirrorNumber(ctx_, UpsParam::CTL, v_.CTL);
  MirrorNumber(ctx_, UpsParam::CTH, v_.CTH);
  MirrorNumber(ctx_, UpsParam::TMP, v_.TMP);
  MirrorNumber(ctx_, UpsParam::AGE, v_.AGE);
}

void Reader::SecondBlock(std::string_view reply) {
  const UpsParameters& sent = ctx_.upsParameters ? *ctx_.upsParameters : sent_;
  struct Row {
    UpsParam p;
    std::int32_t UpsReadValues::*value;
    const std::int32_t UpsParameters::*held;  // nullptr: not compared
  };
  static constexpr Row kRows[] = {
      {UpsParam::DIT, &UpsReadValues::DIT, &UpsParameters::DIT},
      {UpsParam::LTL, &UpsReadValues::LTL, &UpsParameters::LTL},
      {UpsParam::CCD, &UpsReadValues::CCD, &UpsParameters::CCD},
      {UpsParam::RCL, &UpsReadValues::RCL, &UpsParameters::RCL},
      {UpsParam::RCH, &UpsReadValues::RCH, &UpsParameters::RCH},
      {UpsParam::RBS, &UpsReadValues::RBS, nullptr},
  };
  for (const Row& r : kRows) {
    v_.*r.value = Field(reply, r.p);
    if (r.held != nullptr) Check(v_.*r.value != sent.*r.held, r.p);
  }
  for (const Row& r : kRows) MirrorNumber(ctx_, r.p, v_.*r.value);
}

void Reader::SelectBatteryType() {
  if (ctx_.catalogue == nullptr || ctx_.catalogue->NrOfEntries <= 0) return;
  const BatteryMatch m = MatchBatteryType(*ctx_.catalogue, BatteryMatchRuleForFirmware(ctx_.link), v_,
                                          TextToNumber(w_.txtLCS.Text()));
  // Two fitting types cannot be told apart: the selection stays as it was.
  // An index the list lacks is refused by the list; that is ignored too.
  if (m.count == 1) (void)w_.cmbAccuType.SetListIndex(m.index);
}

bool Reader::Run() {
  SerialLink* link = ctx_.serial;
  if (link == nullptr || !link->IsOpen()) return result_;
  if (ProbeUps(ctx_) == kProbeNoAnswer) return result_;
  if (ctx_.link.bootMode) return BootModeIdentify(ctx_);

  SetPointer(ctx_, kPointerHourglass);
  SetStatus(ctx_, kStatusReading);
  SetStatus(ctx_, kStatusCommunicating);
  if (!ReadFirmwareIdentity(ctx_, 0)) {
    ShowBox(ctx_, LanguageString(kMsgConfigNotRead) + LanguageString(kMsgNoIdentity),
            kMbIconInformation);
    DisconnectUps(ctx_);
    return false;
  }
  if (ctx_.mirror) ctx_.mirror->MirrorText("upsFirmware", info_.txtFirmware_Version.Text());
  SetStatus(ctx_, kStatusReady);

  const bool fw0200 = FirmwareVersionAtLeast(ctx_.link, kGate0200);
  const bool fw0207 = FirmwareVersionAtLeast(ctx_.link, kGate0207);
  info_.fraFirmWareUpdate.SetVisible(fw0200);
  w_.fraPowerFailLevel.SetVisible(fw0200);
  SetStatus(ctx_, kStatusReading);
  SetStatus(ctx_, kStatusCommunicating);

  std::string reply;
  const bool firstRead = ReadBlock(ctx_, kCmdReadAll, reply);
  const bool firstUsable =
      firstRead && (fw0200 ? UsableBlock(reply, {UpsParam::TWL, UpsParam::SDT, UpsParam::LCS,
                                                 UpsParam::POT, UpsParam::PFL, UpsParam::CTL,
                                                 UpsParam::CTH, UpsParam::TMP, UpsParam::AGE})
                           : UsableBlock(reply, {UpsParam::TWL, UpsParam::SDT, UpsParam::LCS,
                                                 UpsParam::POT}));
  if (!firstUsable) {
    FailRead();
    return false;
  }
  FirstBlock(reply, fw0200);

  if (fw0207) {
    const bool secondRead = ReadBlock(ctx_, kCmdExtendedRead, reply);
    if (secondRead && UsableBlock(reply, {UpsParam::DIT, UpsParam::LTL, UpsParam::CCD,
                                          UpsParam::RCL, UpsParam::RCH, UpsParam::RBS})) {
      SecondBlock(reply);
    } else {
      // The first block stays in the window; matching and the snapshot
      // still run, with the second block's values at 0.
      FailRead();
    }
  }

  SelectBatteryType();

  // A minute, second or LCS box that is empty or holds no whole number
  // (possible when the UPS reported a time as off and the box had been
  // cleared) counts by the program's text-to-number rule: the number at
  // its start, 0 when there is none, cut to the snapshot's 16-bit range.
  // That is also what the command builder would send for the box, so the
  // snapshot describes the configuration an Apply would write, and Cancel
  // puts back a plain number the edit rules accept.
  ctx_.configuration.parameterSnapshot = TakeParameterSnapshot(ctx_, fw0200);
  SetStatus(ctx_, kStatusReady);
  return result_;
}

}  // namespace

BatteryMatchRule BatteryMatchRuleForFirmware(const LinkState& link) {
  if (FirmwareVersionAtLeast(link, kGate0207)) return BatteryMatchRule::A;
  if (FirmwareVersionAtLeast(link, kGate0200)) return BatteryMatchRule::B;
  return BatteryMatchRule::C;
}

BatteryMatch MatchBatteryType(const BatteryCatalogue& catalogue, BatteryMatchRule rule,
                              const UpsReadValues& v, double lcsMilliamperes) {
  auto numberOr = [](const std::string& text, std::int32_t offMarker) {
    return CatalogueNumber(text).value_or(offMarker);
  };
  BatteryMatch m;
  const int n = std::min<int>(catalogue.NrOfEntries, static_cast<int>(catalogue.BatteryTable.size()));
  for (int i = 0; i < n; ++i) {
    const BatteryType& e = catalogue.BatteryTable[static_cast<std::size_t>(i)];
    bool fits = e.LoadCurrentLow <= lcsMilliamperes && lcsMilliamperes <= e.LoadCurrentHigh;
    if (fits && rule != BatteryMatchRule::C) {
      fits = v.CTL == e.ChargeTempLow && v.CTH == e.ChargeTempHigh && v.AGE == e.ChangeBatteryAge;
    }
    if (fits && rule == BatteryMatchRule::A) {
      fits = v.CCD == numberOr(e.ChargeCountDown, kCcdOff) &&
             v.RCL == numberOr(e.RemainCurrentLow, kRclOff) &&
             v.RCH == numberOr(e.RemainCurrentHigh, kRchOff);
    }
    if (fits) {
      ++m.count;
      m.index = i;
    }
  }
  return m;
}

bool ReadUpsConfiguration(ConfigurationContext& ctx, bool verify) {
  bool result = true;
  if (ctx.upsSettings != nullptr && ctx.firmwareInfo != nullptr) {
    result = Reader(ctx, verify).Run();
    SetPointer(ctx, kPointerDefault);
  }
  ctx.configuration.configReadDone = true;
  return result;
}

}  // namespace mg
