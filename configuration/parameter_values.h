#pragma once
// The value each UPS parameter sends, as pure functions of what the window
// shows and of the battery catalogue. The command builder puts the text
// after "#<code>=" on the line and holds the number in UpsParameters
// (HoldParameterValue) before it sends.
//
// Formats: "000"/"0000" pad the whole number with zeros to at least three or
// four digits and never cut it, a minus sign goes in front of the padding
// (-5 -> "-005"); LCS is amperes with exactly two decimals and a point as
// separator, whatever the locale, because the UPS reads a fixed format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "configuration/ups_parameters.h"

namespace mg {

struct BatteryCatalogue;

// The window's UPS-parameter controls, as plain values.
struct ParameterInputs {
  int twlOn = 0;  // chkTWL.Value; only 1 counts as ticked
  std::string twlMinutes, twlSeconds;
  int sdtOn = 0;
  std::string sdtMinutes, sdtSeconds;
  int potOn = 0;
  std::string potMinutes, potSeconds;
  std::int32_t powerFailLevel = 0;  // GetPowerFailLevel
  std::string lcs;                  // txtLCS, milliamperes
  int batteryIndex = -1;            // cmbAccuType.ListIndex
  const BatteryCatalogue* catalogue = nullptr;
};

struct CommandValue {
  std::string text;       // what follows "=" on the line: "060", "OFF", "ON_", "0.80"
  std::int32_t held = 0;  // the number UpsParameters holds (off marker for OFF)
  std::string heldText;   // LCS only: the text of txtLCS as sent
};

// The value of `p` for the current inputs. std::nullopt when nothing may be
// sent: TMP (read only), and every battery-group parameter and DIT/LTL while
// no battery type is selected (index below 0 or beyond the table, or no
// catalogue). RBS is always "OFF".
std::optional<CommandValue> ParameterValue(UpsParam p, const ParameterInputs& in);

// Stores a value built by ParameterValue in its UpsParameters field (LCS
// takes heldText) and marks it sent in the current write. TMP and RBS have
// no field: nothing changes.
void HoldParameterValue(UpsParameters& params, UpsParam p, const CommandValue& value);

// Building blocks, exposed for the command builder and for matching read
// values against the catalogue.

// n padded with zeros to at least `digits` digits, sign in front.
std::string FormatPadded(std::int64_t n, int digits);
// The milliamperes of txtLCS (numeric-prefix rule) as amperes with two
// decimals: "800" -> "0.80", "2880" -> "2.88". Hundredths are rounded half
// to even ("1005" -> "1.00").
std::string FormatLcsAmperes(std::string_view lcsText);
// A time switch: ticked -> minutes*60 + seconds (numeric-prefix rule on
// both texts) padded to `digits`; not ticked -> "OFF" holding `offMarker`.
CommandValue TimeValue(bool ticked, std::string_view minutes, std::string_view seconds,
                       int digits, std::int32_t offMarker);
// CTL/CTH: "000" for a negative number, "0000" otherwise.
CommandValue ChargeTempValue(std::int32_t n);
// DIT/LTL: "OFF" (held 0) when the text equals "OFF" in any letter case,
// "ON_" (held 1) for anything else, "" and "0" included.
CommandValue SwitchValue(std::string_view catalogueText);
// The number a catalogue text stands for (CCD, RCL, RCH): present when the
// text is a plain decimal number (IsNumericText) that fits 32 bits after
// rounding half to even; absent means the parameter is OFF.
std::optional<std::int32_t> CatalogueNumber(std::string_view text);
// CCD/RCL/RCH: the catalogue number padded to `digits`, or "OFF" holding
// `offMarker`.
CommandValue CatalogueSwitchableValue(std::string_view text, int digits, std::int32_t offMarker);

// The snapshot of the window's parameter controls. The minute, second and
// LCS boxes count by the numeric-prefix rule (an empty box is 0), cut to the
// 16-bit range the snapshot holds. PFL is taken only when the firmware is at
// least "02.00" (`fwAtLeast0200`), else 0.
ParameterSnapshot TakeParameterSnapshot(const ParameterInputs& in, bool fwAtLeast0200);

}  // namespace mg
