/*
 * Turns window texts and catalogue entries into the text a command sends plus the number or text
 * remembered for it. ParameterValue picks the rule for each parameter and leans on the small
 * formatters above it; HoldParameterValue then files the result and marks it as sent, which a
 * later verifying read relies on. Numbers are rounded and range-checked in 64 bits before they are
 * narrowed. The snapshot takes a separate path from the same inputs, into 16-bit fields.
 */
#include "configuration/parameter_values.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "configuration/battery_catalogue.h"
#include "support/text_number.h"

namespace mg {

namespace {

std::int32_t SaturateInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int16_t SaturateInt16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// The text is built from the full n while the held number is clamped, so the two agree only for an
// n within 32 bits; TimeValue clamps beforehand for that reason.
CommandValue Number(std::int64_t n, int digits) {
  return {FormatPadded(n, digits), SaturateInt32(n), {}};
}

bool EqualsOffIgnoringCase(std::string_view text) {
  if (text.size() != 3) return false;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return up(text[0]) == 'O' && up(text[1]) == 'F' && up(text[2]) == 'F';
}

}  // namespace

std::string FormatPadded(std::int64_t n, int digits) {
  // Magnitude as unsigned so that the most negative number formats too.
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string body = std::to_string(magnitude);
  if (static_cast<int>(body.size()) < digits) {
    // Padding goes in before the sign, so digits counts digits only: 5 with three digits becomes
    // "005", and -5 becomes "-005".
    body.insert(0, static_cast<std::size_t>(digits) - body.size(), '0');
  }
  return n < 0 ? "-" + body : body;
}

std::string FormatLcsAmperes(std::string_view lcsText) {
  // Milliamperes / 10 are the hundredths of an ampere; dividing the
  // milliamperes (not the amperes) keeps halves such as 1005 mA exact.
  const std::int64_t hundredths = RoundHalfEven(TextToNumber(lcsText) / 10.0);
  // The sign is taken off before the split into whole and hundredths. For -50 mA the hundredths
  // are -5, the whole part is 0 and could not carry a minus, so it is put back at the end:
  // "-0.05".
  const std::uint64_t magnitude = hundredths < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(hundredths)
                                                 : static_cast<std::uint64_t>(hundredths);
  std::string text = std::to_string(magnitude / 100) + "." + FormatPadded(
      static_cast<std::int64_t>(magnitude % 100), 2);
  return hundredths < 0 ? "-" + text : text;
}

CommandValue TimeValue(bool ticked, std::string_view minutes, std::string_view seconds,
                       int digits, std::int32_t offMarker) {
  if (!ticked) return {"OFF", offMarker, {}};
  // Seconds are not limited to 59: 1 minute and 90 seconds give 150, sent as "150" with three
  // digits.
  const double total = TextToNumber(minutes) * 60 + TextToNumber(seconds);
  return Number(SaturateInt32(RoundHalfEven(total)), digits);
}

// The minus sign takes the place of one digit, so both forms are four characters wide for usual
// values: 25 gives "0025", -5 gives "-005".
CommandValue ChargeTempValue(std::int32_t n) { return Number(n, n < 0 ? 3 : 4); }

CommandValue SwitchValue(std::string_view catalogueText) {
  if (EqualsOffIgnoringCase(catalogueText)) return {"OFF", 0, {}};
  return {"ON_", 1, {}};
}

std::optional<std::int32_t> CatalogueNumber(std::string_view text) {
  // This test has to come first, because TextToNumber accepts a numeric prefix and would turn a
  // text such as "12abc" into 12 instead of OFF.
  if (!IsNumericText(text)) return std::nullopt;
  const std::int64_t n = RoundHalfEven(TextToNumber(text));
  // Out-of-range numbers are rejected here, not clamped as elsewhere, so the parameter becomes OFF
  // rather than an extreme value.
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(n);
}

CommandValue CatalogueSwitchableValue(std::string_view text, int digits, std::int32_t offMarker) {
  // The test is for presence, not for a nonzero value: "0" is sent as "000" or "0000", not as OFF.
  if (auto n = CatalogueNumber(text)) return Number(*n, digits);
  return {"OFF", offMarker, {}};
}

std::optional<CommandValue> ParameterValue(UpsParam p, const ParameterInputs& in) {
  const BatteryType* battery = nullptr;
  // The cases below that dereference battery depend on this flag being set for their parameter; a
  // new case that reads battery needs it too.
  if (ParamInfo(p).fromBatteryType) {
    if (in.catalogue == nullptr) return std::nullopt;
    battery = SelectedBatteryType(*in.catalogue, in.batteryIndex);
    if (battery == nullptr) return std::nullopt;
  }
  switch (p) {
    case UpsParam::TWL:
      return TimeValue(in.twlOn == 1, in.twlMinutes, in.twlSeconds, 3, kTwlOff);
    case UpsParam::SDT:
      return TimeValue(in.sdtOn == 1, in.sdtMinutes, in.sdtSeconds, 4, kSdtOff);
    case UpsParam::POT:
      return TimeValue(in.potOn == 1, in.potMinutes, in.potSeconds, 3, kPotOff);
    case UpsParam::LCS:
      // The raw box text is held because the verifying read compares LCS as text, not as a number.
      return CommandValue{FormatLcsAmperes(in.lcs), 0, in.lcs};
    case UpsParam::PFL:
      return Number(in.powerFailLevel, 3);
    case UpsParam::CTL:
      return ChargeTempValue(battery->ChargeTempLow);
    case UpsParam::CTH:
      return ChargeTempValue(battery->ChargeTempHigh);
    case UpsParam::AGE:
      return Number(battery->ChangeBatteryAge, 3);
    case UpsParam::DIT:
      return SwitchValue(in.catalogue->DigitalInputKey);
    case UpsParam::LTL:
      return SwitchValue(in.catalogue->LifeTimeLed);
    case UpsParam::CCD:
      return CatalogueSwitchableValue(battery->ChargeCountDown, 4, kCcdOff);
    case UpsParam::RCL:
      return CatalogueSwitchableValue(battery->RemainCurrentLow, 3, kRclOff);
    case UpsParam::RCH:
      return CatalogueSwitchableValue(battery->RemainCurrentHigh, 3, kRchOff);
    case UpsParam::RBS:
      return CommandValue{"OFF", 0, {}};
    case UpsParam::TMP:
      break;
  }
  return std::nullopt;
}

void HoldParameterValue(UpsParameters& params, UpsParam p, const CommandValue& value) {
  switch (p) {
    case UpsParam::TWL: params.TWL = value.held; break;
    case UpsParam::SDT: params.SDT = value.held; break;
    case UpsParam::POT: params.POT = value.held; break;
    case UpsParam::LCS: params.LCS = value.heldText; break;
    case UpsParam::PFL: params.PFL = value.held; break;
    case UpsParam::CTL: params.CTL = value.held; break;
    case UpsParam::CTH: params.CTH = value.held; break;
    case UpsParam::AGE: params.AGE = value.held; break;
    case UpsParam::DIT: params.DIT = value.held; break;
    case UpsParam::LTL: params.LTL = value.held; break;
    case UpsParam::CCD: params.CCD = value.held; break;
    case UpsParam::RCL: params.RCL = value.held; break;
    case UpsParam::RCH: params.RCH = value.held; break;
    case UpsParam::TMP:
    // Returning here skips the sent mark below, so a verifying read does not compare these two.
    case UpsParam::RBS: return;
  }
  // The enumerator's value is the bit position, so it must stay below the width of the mask.
  params.sentInWrite |= 1u << static_cast<unsigned>(p);
}

ParameterSnapshot TakeParameterSnapshot(const ParameterInputs& in, bool fwAtLeast0200) {
  // Clamping keeps a large entry from wrapping negative: "40000" is stored as 32767.
  auto whole = [](std::string_view text) { return SaturateInt16(TextToInt(text)); };
  ParameterSnapshot s;
  s.TwlOn = SaturateInt16(in.twlOn);
  s.TwlMinutes = whole(in.twlMinutes);
  s.TwlSeconds = whole(in.twlSeconds);
  s.SdtOn = SaturateInt16(in.sdtOn);
  s.SdtMinutes = whole(in.sdtMinutes);
  s.SdtSeconds = whole(in.sdtSeconds);
  s.PotOn = SaturateInt16(in.potOn);
  s.PotMinutes = whole(in.potMinutes);
  s.PotSeconds = whole(in.potSeconds);
  // The configuration read hides the power-fail controls for older firmware, so their setting is
  // not taken over.
  s.PFL = fwAtLeast0200 ? in.powerFailLevel : 0;
  s.BatteryTypeIndex = SaturateInt16(in.batteryIndex);
  s.LCS = whole(in.lcs);
  return s;
}

}  // namespace mg
