/*
 * Describes each UPS parameter in one constant table and converts between the UPS's numbers and
 * what the window shows. ParamInfo picks a row by the enum's number, and IsOffMarker reads that
 * row to tell OFF from a real value. The conversions run through one double-precision linear map,
 * which rounds halves to even and falls back to the lower output end when it cannot evaluate.
 * Nothing is kept between calls; the power-fail level lives only in the option buttons the caller
 * passes in.
 */
#include "configuration/ups_parameters.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/controls.h"
#include "support/text_number.h"

namespace mg {

namespace {

// ParamInfo indexes this table with the enum's number and does not check the row's own param, so a
// row moved or inserted without the same change in UpsParam gives callers another parameter's
// gate, off marker and message.
constexpr UpsParamInfo kParams[] = {
    // param          code   gate       off       mirror                   check  battery
    {UpsParam::TWL, "TWL", "", kTwlOff, "", 1005, false},
    {UpsParam::SDT, "SDT", "", kSdtOff, "", 1006, false},
    {UpsParam::POT, "POT", "", kPotOff, "", 1008, false},
    {UpsParam::LCS, "LCS", "", 0, "", 1007, false},
    {UpsParam::PFL, "PFL", kGate0200, 0, "", 1064, false},
    {UpsParam::CTL, "CTL", kGate0200, 0, "upsBatteryCTL", 1065, true},
    {UpsParam::CTH, "CTH", kGate0200, 0, "upsBatteryCTH", 1066, true},
    {UpsParam::TMP, "TMP", kGate0200, 0, "upsBatteryTemp", 0, false},
    {UpsParam::AGE, "AGE", kGate0200, 0, "upsBatteryChangeAge", 1067, true},
    {UpsParam::DIT, "DIT", kGate0207, 0, "upsDigitalInputKey", 1068, true},
    {UpsParam::LTL, "LTL", kGate0207, 0, "upsLifeTimeLed", 1069, true},
    {UpsParam::CCD, "CCD", kGate0207, kCcdOff, "upsChargeCountDown", 1070, true},
    {UpsParam::RCL, "RCL", kGate0207, kRclOff, "upsRemainCurrentLow", 1071, true},
    {UpsParam::RCH, "RCH", kGate0207, kRchOff, "upsRemainCurrentHigh", 1072, true},
    {UpsParam::RBS, "RBS", kGate0207, 0, "upsResetBatteryStatus", 0, false},
};

// Round half to even into 32 bits; false when the value is not finite or
// does not fit.
bool ToInt32HalfEven(double v, std::int32_t& out) {
  if (!std::isfinite(v)) return false;
  const std::int64_t r = RoundHalfEven(v);
  // The comparison is made in 64 bits, so the narrowing below cannot change the value.
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  out = static_cast<std::int32_t>(r);
  return true;
}

std::int32_t ClampToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int32_t LinearMapDouble(double x, double x1, double x2, double y1, double y2) {
  std::int32_t result = 0;
  if (x2 != x1) {
    const double y = y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    if (ToInt32HalfEven(y + 0.5, result)) return result;
  }
  // The evaluation failed: fall back to the lower end of the output range.
  if (ToInt32HalfEven(y1, result)) return result;
  // NaN is not greater than 0, so without this test it would come out as the lowest 32-bit value.
  if (std::isnan(y1)) return 0;
  return y1 > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

}  // namespace

const UpsParamInfo& ParamInfo(UpsParam p) { return kParams[static_cast<int>(p)]; }

std::int32_t GetPowerFailLevel(const OptionButton& opt0, const OptionButton& opt1) {
  if (opt1.Value()) return kPowerFailLevelHigh;
  if (opt0.Value()) return kPowerFailLevelLow;
  return 0;
}

void ShowPowerFailLevel(OptionButton& opt0, OptionButton& opt1, std::int32_t level) {
  if (level == kPowerFailLevelLow) {
    opt1.SetValue(false);
    opt0.SetValue(true);
  } else if (level == kPowerFailLevelHigh) {
    opt0.SetValue(false);
    opt1.SetValue(true);
  } else {
    opt0.SetValue(false);
    opt1.SetValue(false);
  }
}

std::int32_t LinearMap(std::int32_t x, double x1, double x2, double y1, double y2) {
  return LinearMapDouble(static_cast<double>(x), x1, x2, y1, y2);
}

std::int32_t LcsFromUpsValue(std::int32_t n) {
  const std::int32_t y = LinearMapDouble(100.0 * n, 28200, 101500, 80, 288);
  // The factor is applied in 64 bits because ten times a large y overflows 32. For n = 300, y is
  // 85.1, the map returns 86 and the window gets 860.
  return ClampToInt32(std::int64_t{10} * y);
}

// 125 gives "2" and "5". Test IsOffMarker first: the TWL marker 1000 would pass for a time of
// 16:40.
TimeTexts SplitTime(std::int32_t seconds) {
  const std::int32_t minutes = seconds / 60;
  return {std::to_string(minutes), std::to_string(seconds - 60 * minutes)};
}

bool IsOffMarker(UpsParam p, std::int32_t value) {
  const std::int32_t marker = ParamInfo(p).offMarker;
  // A marker of 0 means there is no OFF state, so a plain 0 in PFL or DIT is not taken for one.
  return marker != 0 && value == marker;
}

}  // namespace mg
