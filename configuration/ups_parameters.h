#pragma once
// The UPS's operating parameters: what each one is (code, firmware gate, off
// marker, registry mirror, verification message), the values last sent
// (`UpsParameters`), the window's parameter controls as last read or loaded
// (`ParameterSnapshot`), the power-fail level on its option buttons, and the
// conversions between UPS values and what the window shows.
//
// Threading: UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/version_gates.h"  // kGate0200, kGate0207

namespace mg {

class OptionButton;

enum class UpsParam { TWL, SDT, POT, LCS, PFL, CTL, CTH, TMP, AGE, DIT, LTL, CCD, RCL, RCH, RBS };

struct UpsParamInfo {
  UpsParam param;
  std::string_view code;    // three letters, also the keyword in commands and replies
  std::string_view gate;    // "", kGate0200 or kGate0207
  std::int32_t offMarker;   // the number held for OFF; 0 when it cannot be switched off
  std::string_view mirror;  // registry value written after a read; "" for none
  int checkStringId;        // message when a read-back differs; 0 for none
  bool fromBatteryType;     // sent only while a battery type is selected
};

// One row per parameter, in the order of UpsParam.
const UpsParamInfo& ParamInfo(UpsParam p);

// Off markers: above the largest value each field can express.
inline constexpr std::int32_t kTwlOff = 1000;
inline constexpr std::int32_t kSdtOff = 10000;
inline constexpr std::int32_t kPotOff = 1000;
inline constexpr std::int32_t kCcdOff = 10000;
inline constexpr std::int32_t kRclOff = 1000;
inline constexpr std::int32_t kRchOff = 1000;

// Power-fail levels of optPowerFailLevel(0) and (1).
inline constexpr std::int32_t kPowerFailLevelLow = 180;
inline constexpr std::int32_t kPowerFailLevelHigh = 215;

// LCS shown in the window before anything else is known, in milliamperes.
inline constexpr std::string_view kDefaultLcs = "800";

// The value last sent to the UPS for every writable parameter. Only the
// command builder writes a field (with the number it sends, or the off
// marker for OFF; DIT/LTL 0 off, 1 on; LCS the text of txtLCS as sent);
// only the verifying configuration read compares against them. All numbers
// start at 0 and LCS empty.
struct UpsParameters {
  std::int32_t TWL = 0;
  std::string LCS;
  std::int32_t SDT = 0;
  std::int32_t POT = 0;
  std::int32_t PFL = 0;
  std::int32_t CTL = 0;
  std::int32_t CTH = 0;
  std::int32_t AGE = 0;
  std::int32_t CCD = 0;
  std::int32_t RCL = 0;
  std::int32_t RCH = 0;
  std::int32_t DIT = 0;
  std::int32_t LTL = 0;
  // Which of the values above the current write has sent: bit
  // (1 << UpsParam). WriteUpsConfiguration clears it before its first
  // command and the command builder sets a bit with each value it holds.
  // The verifying read compares only these: a write that stopped early
  // never reached the others, and comparing them with values of an older
  // write (or the zeros of none) would report differences the UPS never
  // had.
  std::uint32_t sentInWrite = 0;
};

// True when the current write has sent p.
inline bool SentInWrite(const UpsParameters& params, UpsParam p) {
  return (params.sentInWrite >> static_cast<unsigned>(p)) & 1u;
}

// The window's UPS-parameter controls as they stood at the last read from
// the UPS or the last fill from the stored settings; Cancel puts them back.
struct ParameterSnapshot {
  std::int16_t TwlOn = 0;  // chkTWL.Value, 0 or 1
  std::int16_t TwlMinutes = 0;
  std::int16_t TwlSeconds = 0;
  std::int16_t SdtOn = 0;
  std::int16_t SdtMinutes = 0;
  std::int16_t SdtSeconds = 0;
  std::int16_t PotOn = 0;
  std::int16_t PotMinutes = 0;
  std::int16_t PotSeconds = 0;
  std::int32_t PFL = 0;               // GetPowerFailLevel, 0 below firmware "02.00"
  std::int16_t BatteryTypeIndex = 0;  // cmbAccuType.ListIndex, -1 for none
  std::int16_t LCS = 0;               // txtLCS as a whole number
};

// 215 when optPowerFailLevel(1) is selected (examined first), else 180 when
// optPowerFailLevel(0) is, else 0.
std::int32_t GetPowerFailLevel(const OptionButton& opt0, const OptionButton& opt1);

// 180: clears option 1, then selects option 0. 215: clears option 0, then
// selects option 1. Any other level clears both.
void ShowPowerFailLevel(OptionButton& opt0, OptionButton& opt1, std::int32_t level);

// y = y1 + (x - x1)(y2 - y1)/(x2 - x1) in double precision; returns y + 0.5
// rounded to the nearest integer, halves to even (80.0 -> 80, 81.0 -> 82,
// 80.2 -> 81). When the evaluation fails (x1 == x2, a result that is not
// finite or does not fit 32 bits) the result is y1 rounded to the nearest
// integer, halves to even, without the added half; a y1 outside 32 bits is
// cut to the nearest 32-bit limit.
std::int32_t LinearMap(std::int32_t x, double x1, double x2, double y1, double y2);

// The milliamperes txtLCS shows for the LCS value n read from the UPS:
// 10 * LinearMap(100 n, 28200, 101500, 80, 288). 282 -> 800, 1015 -> 2880,
// 600 -> 1710. 100 n is formed without 32-bit overflow and the result is
// cut to the 32-bit range for values far outside anything a UPS reports.
std::int32_t LcsFromUpsValue(std::int32_t n);

// A time value in seconds as the minute and second boxes show it: minutes =
// v / 60 with the remainder dropped, seconds = v - 60 * minutes, plain
// decimal texts. Meant for values that are not the parameter's off marker.
struct TimeTexts {
  std::string minutes;
  std::string seconds;
};
TimeTexts SplitTime(std::int32_t seconds);

// True when `value` is the off marker of a parameter that can be switched
// off (TWL, SDT, POT, CCD, RCL, RCH).
bool IsOffMarker(UpsParam p, std::int32_t value);

}  // namespace mg
