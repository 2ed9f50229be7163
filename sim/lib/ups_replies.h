#pragma once
// The UPS's replies as data: one layout table per reply kind, each field a
// keyword followed by its value where the program's keyword reader looks for
// it (the value starts 3 characters after the keyword's end), plus the
// setting commands' value rules. Everything here is pure: text in, text out.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mg::sim {

// Reply byte counts, fixed by the reply kind the program waits for.
inline constexpr int kOldReadReplyBytes = 58;       // "#"
inline constexpr int kReadReplyBytes = 116;         // "#READ"
inline constexpr int kIdentityReplyBytes = 39;      // "@swrd", "@vubp#"
inline constexpr int kSetReplyBytes = 26;           // "#TWL=" ... "#RBS="
inline constexpr int kBatteryReplyBytes = 42;       // "#BCR?"
inline constexpr int kExtendedReadReplyBytes = 80;  // "#RHDM"
inline constexpr int kClosingTextBytes = 110;       // after "endeok"

struct FieldSpec {
  const char* keyword;  // placed at `column` (0-based)
  int column;
  int width;  // value width; the value starts at column + keyword length + 3
};

struct ReplyLayout {
  int length;
  std::vector<FieldSpec> fields;
};

const ReplyLayout& OldReadLayout();       // TWL SDT LCS POT
const ReplyLayout& ReadLayout();          // ... PFL CTL CTH TMP AGE
const ReplyLayout& ExtendedReadLayout();  // DIT LTL CCD RCL RCH RBS
const ReplyLayout& BatteryLayout();       // STAT CMIN CMAX

// A value right-aligned in `width` characters, zero-padded, sign first
// ("-0005"); a value too wide for the field is clamped to the widest one.
std::string FormatFieldValue(int value, int width);

// Fills the layout with the values (a missing keyword reads 0). The reply
// is blanks around the fields and ends in CR LF.
std::string BuildKeywordReply(const ReplyLayout& layout, const std::map<std::string, int>& values);

// The 39-byte identity: type word ("USV" or "UPG"), model, "V:" followed by
// the 5-character version, one blank and the 8-character date.
std::string BuildIdentity(std::string_view typeWord, std::string_view model,
                          std::string_view version, std::string_view date);

// The 26-byte answer to a setting command.
std::string BuildSetReply(std::string_view keyword, std::string_view valueText, bool accepted);

// The 110-byte text that follows "endeok".
std::string BuildClosingText(std::string_view summary);

// The parameter keywords a setting command may name, and the firmware
// version from which the UPS knows each ("01.50" for the first block).
struct SettingRule {
  const char* keyword;
  const char* sinceVersion;
};
const std::vector<SettingRule>& SettingRules();

// Parses the value text of "#<keyword>=<text>" into the UPS's own unit.
// Accepted forms (anything else is rejected and the value not kept):
//   TWL, POT, AGE, PFL: at least 3 digits; SDT, CCD: at least 4 digits;
//   RCL, RCH: at least 3 digits; TWL SDT POT CCD RCL RCH also "OFF", which
//   stores the off marker (1000, or 10000 for SDT and CCD); PFL only 180 or
//   215; CTL, CTH: "-" and 3 digits, or 4 digits; LCS: amperes as d.dd
//   (a point, two decimals), stored as the UPS's raw unit; DIT, LTL: "OFF"
//   (0) or "ON_" (1); RBS: "OFF" only (clears the battery status).
std::optional<int> ParseSettingValue(std::string_view keyword, std::string_view text);

// The LCS unit: the UPS keeps the load current as a raw number; 0.80 A is
// 282 and 2.88 A is 1015, linear in between and beyond. The UPS picks the
// raw value that the program's own conversion turns back into the same
// milliamperes (the largest raw value not above the exact inverse).
int LcsRawFromCentiamps(int centiamps);

// Firmware version "NN.NN" as a comparable number (major * 100 + minor);
// -1 when the text is not of that form.
int VersionNumber(std::string_view version);

}  // namespace mg::sim
