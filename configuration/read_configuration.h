#pragma once
// Reading the UPS's whole configuration into the main window.
//
// ReadUpsConfiguration fetches every parameter the UPS's firmware knows
// (first block: "#READ", or "#" below firmware "02.00"; second block:
// "#RHDM" from "02.07"), shows the values in the main window, mirrors the
// battery group into the settings store, selects the one battery type of
// the catalogue whose limits fit what was read, and takes the parameter
// snapshot that Cancel restores. With verification on it also compares each
// value the last write sent with the value read (UpsParameters; values
// that write never reached are not compared) and shows one information box
// per difference; the apply step uses that to check a write.
//
// Store values written (HKLM, the configuration key, REG_SZ decimal text),
// in this order: "upsFirmware"; from "02.00" "upsBatteryCTL",
// "upsBatteryCTH", "upsBatteryTemp", "upsBatteryChangeAge"; from "02.07"
// "upsDigitalInputKey", "upsLifeTimeLed", "upsChargeCountDown",
// "upsRemainCurrentLow", "upsRemainCurrentHigh", "upsResetBatteryStatus".
//
// Threading: UI thread only. The serial waits and the message boxes let
// events run; every reply is taken out of the receive buffer as soon as its
// command returns, before any box is shown.

#include <cstdint>
#include <string>

namespace mg {

struct ConfigurationContext;
struct BatteryCatalogue;
struct LinkState;

// The values of one read, in the UPS's units; 0 for a value not read.
struct UpsReadValues {
  std::int32_t TWL = 0, SDT = 0, LCS = 0, POT = 0, PFL = 0;
  std::int32_t CTL = 0, CTH = 0, TMP = 0, AGE = 0;
  std::int32_t DIT = 0, LTL = 0, CCD = 0, RCL = 0, RCH = 0, RBS = 0;
};

// Which limits a battery type must meet to fit the values read.
enum class BatteryMatchRule {
  C,  // below firmware "02.00": the load current lies in the type's range
  B,  // "02.00" to before "02.07": C, and CTL, CTH, AGE equal the type's
  A,  // "02.07" on: B, and CCD, RCL, RCH equal the type's (a text that is
      // not a number counts as the parameter's off marker)
};

struct BatteryMatch {
  int count = 0;   // how many entries fit
  int index = -1;  // the last entry that fits; -1 for none
};

// Walks entries 0 .. NrOfEntries-1 of the catalogue against the values
// read and the load current `lcsMilliamperes` the window now shows.
BatteryMatch MatchBatteryType(const BatteryCatalogue& catalogue, BatteryMatchRule rule,
                              const UpsReadValues& values, double lcsMilliamperes);

// The rule for the firmware version link's version box shows.
BatteryMatchRule BatteryMatchRuleForFirmware(const LinkState& link);

// Reads the configuration as described above. Returns false after a failed
// identity read, a failed (or unreadable) read of either block, or, with
// `verify`, any value read back that differs from the value the last write
// sent;
// true otherwise, also when nothing was read because the port is closed or
// the UPS gave no recognisable answer to the probe. A UPS in its boot
// loader is only identified (the result is that of BootModeIdentify).
// Failed reads show message 1002 and disconnect. Always sets
// ctx.configuration.configReadDone and leaves the default mouse pointer.
bool ReadUpsConfiguration(ConfigurationContext& ctx, bool verify);

}  // namespace mg
