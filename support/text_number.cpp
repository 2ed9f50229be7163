/*
 * Reads numbers from the start of a text, rounds them to integers and writes seconds as clock
 * text. TextToInt is the chain: TextToNumber parses, RoundHalfEven rounds, then the result is
 * clamped to int. Parsing stops silently at the first character that does not fit, so telling "0"
 * from junk takes IsNumericText.
 */
#include "support/text_number.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace mg {

double TextToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    any = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i] - '0') * scale;
      scale /= 10;
      any = true;
      ++i;
    }
  }
  return any ? sign * value : 0.0;
}

std::int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // The cut lies just below 2^63 (about 9.22e18), because casting a double outside the int64 range
  // is undefined.
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
  if (std::fabs(value - std::trunc(value)) == 0.5) {
    double lo = std::floor(value);
    // Exact halves are settled here whatever rounding mode is set: -2.5 has floor -3, which is
    // odd, so the result is -2.
    r = (std::fmod(lo, 2.0) == 0.0) ? lo : lo + 1;
  }
  return static_cast<std::int64_t>(r);
}

int TextToInt(std::string_view text) {
  std::int64_t v = RoundHalfEven(TextToNumber(text));
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

long long LeadingDigits(std::string_view text) {
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Below this limit v * 10 + 9 still fits; beyond it the digits read so far are returned.
    if (v > (LLONG_MAX - 9) / 10) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool IsNumericText(std::string_view text) {
  size_t i = 0;
  auto blank = [&](size_t k) { return text[k] == ' ' || text[k] == '\t'; };
  while (i < text.size() && blank(i)) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  while (i < text.size() && blank(i)) ++i;
  // A second point or an inner blank leaves i short of the end, so "1.2.3" and "1 2" fail here.
  return digits && i == text.size();
}

std::string DurationText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  if (seconds >= 3600) {
    // 3725 seconds give 1:02:05.
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return buf;
}

}  // namespace mg
