#pragma once
// The battery type catalogue "upsconfig.cfg" (INI, section "BATTERY") that
// lies in the program directory, and the battery list `cmbAccuType` that
// offers its types. Index i of `BatteryTable` is index i of the list.
//
// Keys (all read as text of at most 254 characters; missing keys give the
// default in brackets):
//   NrOfEntries ["0"]  DigitalInputKey ["0"]  LifeTimeLed ["0"]
//   per entry i (decimal suffix, from 0): BatteryName<i> [""],
//   LoadCurrentLow<i>, LoadCurrentHigh<i>, ChargeTempLow<i>, ChargeTempHigh<i>,
//   ChangeBatteryAge<i> ["0", whole numbers], ChargeCountDown<i>,
//   RemainCurrentLow<i>, RemainCurrentHigh<i> ["0", texts: not a number = OFF].
//
// Threading: UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

class ComboBox;
class Dialogs;
class Profile;
class TextBox;

struct BatteryType {
  std::string BatteryName;
  std::int32_t LoadCurrentLow = 0;   // lowest valid LCS, milliamperes
  std::int32_t LoadCurrentHigh = 0;  // highest valid LCS, milliamperes
  std::int32_t ChargeTempLow = 0;    // sent as CTL
  std::int32_t ChargeTempHigh = 0;   // sent as CTH
  std::int32_t ChangeBatteryAge = 0; // sent as AGE
  std::string ChargeCountDown;       // sent as CCD when a number, else OFF
  std::string RemainCurrentLow;      // sent as RCL when a number, else OFF
  std::string RemainCurrentHigh;     // sent as RCH when a number, else OFF
};

// The catalogue as last read. BatteryTable is never empty: before a read
// (and after reading an empty or missing catalogue) it holds one record with
// an empty name and zero fields. NrOfEntries never exceeds the table size,
// so walking 0..NrOfEntries-1 over BatteryTable is always in range.
struct BatteryCatalogue {
  std::int32_t NrOfEntries = 0;
  std::string DigitalInputKey;  // source of DIT
  std::string LifeTimeLed;      // source of LTL
  std::vector<BatteryType> BatteryTable = std::vector<BatteryType>(1);
};

// The most entries a catalogue may announce. A larger "NrOfEntries" is cut
// to this many: it bounds both memory and the time the read takes (nine
// look-ups per entry), far above any real catalogue, and keeps every list
// index within the 16-bit range the settings store and snapshot hold.
inline constexpr std::int32_t kMaxBatteryEntries = 256;

inline constexpr std::string_view kUpsConfigFileName = "upsconfig.cfg";
inline constexpr std::string_view kBatterySection = "BATTERY";
// The name that the list shows as language string 272 (exact case only).
inline constexpr std::string_view kOtherTypeName = "#othertype#";
inline constexpr int kOtherTypeStringId = 272;

// Replaces `catalogue` from <programDir>/upsconfig.cfg through `profile`.
// Never fails: a missing or unreadable file reads as an empty catalogue (one
// empty record, NrOfEntries 0), missing keys give their defaults, entries
// announced but absent become records of defaults (empty name, zero limits,
// texts "0"). A negative "NrOfEntries" counts as 0 and one above
// kMaxBatteryEntries is cut to it. Nothing is reported to the user.
void ReadUpsConfigFile(Profile& profile, std::string_view programDir,
                       BatteryCatalogue& catalogue);

// The record at `listIndex`, or nullptr when the index is below 0 or beyond
// the table (no battery type selected).
const BatteryType* SelectedBatteryType(const BatteryCatalogue& catalogue, int listIndex);

// A language string by numeric id.
using StringLookup = std::function<std::string(int)>;

// Fills `cmbAccuType` from the table: clears the list, then adds every
// record's name in index order. A name that is exactly "#othertype#" is
// replaced, in the table as well, by language string 272. Leaves no item
// selected (ListIndex -1) and fires no click.
void FillAccuTypeList(BatteryCatalogue& catalogue, ComboBox& cmbAccuType,
                      const StringLookup& loadString);

// The texts around the corrected current: "<3300> <value> <3301>".
inline constexpr int kLcsSetToStringId = 3300;
inline constexpr int kLcsSetToEndStringId = 3301;

// The click handler of `cmbAccuType`. With a selected record whose range
// LoadCurrentLow..LoadCurrentHigh does not hold the number at the start of
// txtLCS (0 when there is none): txtLCS becomes the nearer end of that range
// (the upper one above it, the lower one otherwise), and a message box says
// so: string 1024, two carriage returns, then 3300, the new value and 3301
// joined by blanks (information icon, caption `title`); `focusLcs` (may be
// empty) moves the input focus to the box. Otherwise, with no selection,
// and with an entry the catalogue did not announce (NrOfEntries), nothing
// happens.
// Returns true when the message was shown.
bool cmbAccuType_Click(const BatteryCatalogue& catalogue, const ComboBox& cmbAccuType,
                       TextBox& txtLCS, Dialogs& dialogs, const StringLookup& loadString,
                       std::string_view title, const std::function<void()>& focusLcs = {});

}  // namespace mg
