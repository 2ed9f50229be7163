/*
 * Builds the fixed-length replies of the simulated UPS and parses the values of its setting
 * commands. A reply starts as a line of blanks ending in CR LF, and fields are then written over
 * it at fixed columns, so its length does not depend on the values. Setting texts are turned into
 * the UPS's own units, the same numbers that the keyword replies print and the memory file stores.
 * The functions share only constant tables and can be called in any order.
 */
#include "sim/lib/ups_replies.h"

#include "sim/lib/ups_config.h"

#include <algorithm>
#include <cstring>

namespace mg::sim {

namespace {

// Read reply to "#" (58 bytes), the first parameter block only:
//           1         2         3         4         5
// 0123456789012345678901234567890123456789012345678901234567
// TWL = 00010  SDT = 00300  LCS = 00282  POT = 00120     ␍␊
const ReplyLayout kOldRead{kOldReadReplyBytes,
                           {{"TWL", 0, 5}, {"SDT", 13, 5}, {"LCS", 26, 5}, {"POT", 39, 5}}};

// Read reply to "#READ" (116 bytes), one field every 12 columns:
//           1         2         3         4         5         6
// 0123456789012345678901234567890123456789012345678901234567890123456789
// TWL = 00010 SDT = 00300 LCS = 00282 POT = 00120 PFL = 00180 CTL = 0000
//     7         8         9        10        11
// 0123456789012345678901234567890123456789012345
// 0 CTH = 00045 TMP = 00025 AGE = 00048       ␍␊
const ReplyLayout kRead{kReadReplyBytes,
                        {{"TWL", 0, 5},
                         {"SDT", 12, 5},
                         {"LCS", 24, 5},
                         {"POT", 36, 5},
                         {"PFL", 48, 5},
                         {"CTL", 60, 5},
                         {"CTH", 72, 5},
                         {"TMP", 84, 5},
                         {"AGE", 96, 5}}};

// Second parameter block, reply to "#RHDM" (80 bytes):
//           1         2         3         4         5         6         7
// 01234567890123456789012345678901234567890123456789012345678901234567890123456789
// DIT = 00001 LTL = 00001 CCD = 10000 RCL = 01000 RCH = 01000 RBS = 00000      ␍␊
const ReplyLayout kExtendedRead{kExtendedReadReplyBytes,
                                {{"DIT", 0, 5},
                                 {"LTL", 12, 5},
                                 {"CCD", 24, 5},
                                 {"RCL", 36, 5},
                                 {"RCH", 48, 5},
                                 {"RBS", 60, 5}}};

// Battery status, reply to "#BCR?" (42 bytes); four-letter keywords, so the
// value starts 7 characters after the keyword's start:
//           1         2         3         4
// 012345678901234567890123456789012345678901
// STAT = 00  CMIN = 010  CMAX = 095       ␍␊
const ReplyLayout kBattery{kBatteryReplyBytes,
                           {{"STAT", 0, 2}, {"CMIN", 11, 3}, {"CMAX", 23, 3}}};

// Identity (39 bytes); the reader finds "V:", takes the version 2 characters
// after the "V" and the date 8 characters after it:
//           1         2         3
// 012345678901234567890123456789012345678
// USV 1000VA V:02.07 12.03.24 SN:047110␍␊
constexpr int kIdTypeCol = 0, kIdModelCol = 4, kIdMarkerCol = 11, kIdVersionCol = 13,
              kIdDateCol = 19, kIdSerialCol = 28;
// The reader counts from the "V", so the marker cannot move without the other two: 11 + 2 = 13 and
// 11 + 8 = 19.
static_assert(kIdVersionCol == kIdMarkerCol + 2 && kIdDateCol == kIdMarkerCol + 8);

// Answer to a setting command (26 bytes), never read by the program:
//           1         2
// 01234567890123456789012345
// TWL = 060   accepted    ␍␊
constexpr int kSetValueCol = 6, kSetVerdictCol = 12;

// The length must be at least 2, to hold the CR LF.
std::string Blank(int length) {
  std::string s(static_cast<size_t>(length), ' ');
  s[s.size() - 2] = '\r';
  s[s.size() - 1] = '\n';
  return s;
}

// Cuts the text to width and replaces as many characters as it writes, so a short text leaves
// blanks behind it. The field has to end before the CR LF: text running past the end would make
// the reply longer.
void Put(std::string& s, int column, std::string_view text, size_t width) {
  text = text.substr(0, std::min(width, text.size()));
  s.replace(static_cast<size_t>(column), text.size(), text);
}

// An empty text is no number, and only ASCII digits count, so signs and blanks fail as well.
bool AllDigits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At least minDigits digits (and no more than 6, so nothing overflows).
std::optional<int> Digits(std::string_view t, size_t minDigits) {
  if (!AllDigits(t) || t.size() < minDigits || t.size() > 6) return std::nullopt;
  return std::stoi(std::string(t));
}

// Passes an empty value through, so it can wrap Digits directly and one test covers both failures.
std::optional<int> InRange(std::optional<int> v, int lo, int hi) {
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

}  // namespace

const ReplyLayout& OldReadLayout() { return kOldRead; }
const ReplyLayout& ReadLayout() { return kRead; }
const ReplyLayout& ExtendedReadLayout() { return kExtendedRead; }
const ReplyLayout& BatteryLayout() { return kBattery; }

// Zero-pads to exactly width characters, with the minus taking one of them: -12 in width 5 gives
// "-0012". A number too large is held at the largest that fits, so 123456 gives "99999". The width
// must be at least 1, or 2 for a negative value.
std::string FormatFieldValue(int value, int width) {
  const bool negative = value < 0;
  const int digits = negative ? width - 1 : width;
  long long limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  // Widened before the sign is turned, because the smallest int has no positive counterpart in
  // int.
  long long mag = negative ? -static_cast<long long>(value) : value;
  mag = std::min(mag, limit - 1);
  std::string s = std::to_string(mag);
  s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return negative ? "-" + s : s;
}

std::string BuildKeywordReply(const ReplyLayout& layout, const std::map<std::string, int>& values) {
  std::string s = Blank(layout.length);
  for (const FieldSpec& f : layout.fields) {
    auto it = values.find(f.keyword);
    // A keyword missing from the values is shown as 0, so the field is still present for the
    // reader.
    const int v = it == values.end() ? 0 : it->second;
    const size_t kw = std::strlen(f.keyword);
    Put(s, f.column, f.keyword, kw);
    // The value column follows from the keyword's length: TWL at column 0 has its value at 6, STAT
    // at 7.
    Put(s, f.column + static_cast<int>(kw), " = ", 3);
    Put(s, f.column + static_cast<int>(kw) + 3, FormatFieldValue(v, f.width),
        static_cast<size_t>(f.width));
  }
  return s;
}

std::string BuildIdentity(std::string_view typeWord, std::string_view model,
                          std::string_view version, std::string_view date) {
  std::string s = Blank(kIdentityReplyBytes);
  // A colon in the model word could pass for the "V:" marker; keep it out.
  std::string m(model.substr(0, std::min<size_t>(6, model.size())));
  std::replace(m.begin(), m.end(), ':', '-');
  Put(s, kIdTypeCol, typeWord, 3);
  // The model fills columns 4 to 9 at most, which keeps column 10 blank before the marker.
  Put(s, kIdModelCol, m, 6);
  Put(s, kIdMarkerCol, "V:", 2);
  Put(s, kIdVersionCol, version, 5);
  Put(s, kIdDateCol, date, 8);
  Put(s, kIdSerialCol, "SN:047110", 9);
  return s;
}

std::string BuildSetReply(std::string_view keyword, std::string_view valueText, bool accepted) {
  std::string s = Blank(kSetReplyBytes);
  Put(s, 0, keyword, 3);
  Put(s, 3, " = ", 3);
  // The width is 12 - 6 - 1 = 5, so even a long value leaves a blank before the verdict.
  Put(s, kSetValueCol, valueText, kSetVerdictCol - kSetValueCol - 1);
  Put(s, kSetVerdictCol, accepted ? "accepted" : "rejected", 8);
  return s;
}

std::string BuildClosingText(std::string_view summary) {
  std::string s = Blank(kClosingTextBytes);
  // A summary that is too long loses its end; the last two bytes stay CR LF.
  Put(s, 0, summary, kClosingTextBytes - 2);
  return s;
}

// Pairs each setting keyword with the first firmware that knows it; "00.00" admits every version.
// TMP, STAT, CMIN and CMAX are not listed, so an attempt to set them is answered as an unknown
// setting.
const std::vector<SettingRule>& SettingRules() {
  static const std::vector<SettingRule> rules = {
      {"TWL", "00.00"}, {"SDT", "00.00"}, {"POT", "00.00"}, {"LCS", "00.00"},
      {"PFL", "02.00"}, {"CTL", "02.00"}, {"CTH", "02.00"}, {"AGE", "02.00"},
      {"DIT", "02.07"}, {"LTL", "02.07"}, {"CCD", "02.07"}, {"RCL", "02.07"},
      {"RCH", "02.07"}, {"RBS", "02.07"}};
  return rules;
}

std::optional<int> ParseSettingValue(std::string_view kw, std::string_view t) {
  // OFF is stored as the number just above the highest valid one, 1000 for 0 to 999, so it cannot
  // be mistaken for a real value. The minimum digit count makes "060" valid and "60" not.
  auto offOr = [&](int marker, size_t minDigits, int hi) -> std::optional<int> {
    if (t == "OFF") return marker;
    return InRange(Digits(t, minDigits), 0, hi);
  };
  if (kw == "TWL" || kw == "POT") return offOr(1000, 3, 999);
  if (kw == "SDT") return offOr(10000, 4, 9999);
  if (kw == "CCD") return offOr(10000, 4, 9999);
  if (kw == "RCL" || kw == "RCH") return offOr(1000, 3, 999);
  if (kw == "AGE") return InRange(Digits(t, 3), 0, 999);
  if (kw == "PFL") {
    // Only these two values exist, so 200 is rejected although it lies between them.
    auto v = Digits(t, 3);
    if (v && (*v == 180 || *v == 215)) return v;
    return std::nullopt;
  }
  if (kw == "CTL" || kw == "CTH") {
    if (!t.empty() && t[0] == '-') {
      // The minus takes the place of a digit, so three digits are enough here against four without
      // a sign: "-012" gives -12 and "0012" gives 12. The range starts at 1, which rejects "-000".
      auto v = InRange(Digits(t.substr(1), 3), 1, 999);
      if (v) return -*v;
      return std::nullopt;
    }
    return InRange(Digits(t, 4), 0, 9999);
  }
  if (kw == "LCS") {
    const size_t dot = t.find('.');
    // The distance of 3 from the dot to the end means exactly two decimals: "0.80" passes, "0.8"
    // does not.
    if (dot == std::string_view::npos || t.size() - dot != 3) return std::nullopt;
    auto whole = InRange(Digits(t.substr(0, dot), 1), 0, 9);
    auto cents = Digits(t.substr(dot + 1), 2);
    if (!whole || !cents) return std::nullopt;
    // Both halves join as hundredths before the conversion: "1.25" becomes 125.
    return LcsRawFromCentiamps(*whole * 100 + *cents);
  }
  if (kw == "DIT" || kw == "LTL") {
    if (t == "OFF") return 0;
    if (t == "ON_") return 1;
    return std::nullopt;
  }
  if (kw == "RBS") {
    if (t == "OFF") return 0;
    return std::nullopt;
  }
  return std::nullopt;
}

int LcsRawFromCentiamps(int centiamps) {
  // raw = 282 + (centiamps - 80) * 733 / 208, rounded towards minus infinity.
  const long long num = static_cast<long long>(centiamps - 80) * 733;
  // C++ division cuts towards zero, so a negative quotient with a remainder is lowered by one. For
  // 0, -58640 / 208 gives -281, lowered to -282, and the raw value is 0; for 100, 14660 / 208
  // gives 70 and the raw value is 352.
  long long q = num / 208;
  if (num % 208 != 0 && num < 0) --q;
  return static_cast<int>(282 + q);
}

// Makes versions comparable as plain numbers: "02.07" becomes 207 and "12.34" becomes 1234. A
// valid version is never negative, so -1 can only mean a malformed text.
int VersionNumber(std::string_view v) {
  if (v.size() != 5 || v[2] != '.' || !AllDigits(v.substr(0, 2)) || !AllDigits(v.substr(3, 2)))
    return -1;
  return (v[0] - '0') * 1000 + (v[1] - '0') * 100 + (v[3] - '0') * 10 + (v[4] - '0');
}

// The keys also decide which keywords ParseUpsMemory accepts. CCD at 10000 and RCL and RCH at 1000
// are the OFF markers of ParseSettingValue, and LCS at 282 is what "0.80" converts to.
std::map<std::string, int> DefaultValues() {
  return {{"TWL", 10},   {"SDT", 300},  {"POT", 120},  {"LCS", 282},  {"PFL", 180},
          {"CTL", 0},    {"CTH", 45},   {"TMP", 25},   {"AGE", 48},   {"DIT", 1},
          {"LTL", 1},    {"CCD", 10000}, {"RCL", 1000}, {"RCH", 1000}, {"RBS", 0},
          {"STAT", 0},   {"CMIN", 10},  {"CMAX", 95}};
}

}  // namespace mg::sim
