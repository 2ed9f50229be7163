#pragma once
// Text to number, the one rule used wherever text becomes a number:
// the number at the start of the text, after leading blanks, with an
// optional sign and one decimal point; a text without one counts as 0.
// "  12.5kg" -> 12.5, "-3" -> -3, ".5" -> 0.5, "abc" -> 0, "1,5" -> 1.
// Fractions become integers at the nearest integer, halves to the even
// neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).

#include <cstdint>
#include <string>
#include <string_view>

namespace mg {

double TextToNumber(std::string_view text);
// Round half to even; saturates at the limits of int64.
std::int64_t RoundHalfEven(double value);
// TextToNumber then RoundHalfEven, saturated to int.
int TextToInt(std::string_view text);
// The leading digits only (no blanks, sign or point): "3" -> 3, "x" -> 0.
long long LeadingDigits(std::string_view text);
// True when the whole text is one plain decimal number: optional blanks,
// an optional sign, digits with at most one decimal point (at least one
// digit in all), optional blanks. "12", " -5 ", "3.", ".5" are numbers;
// "", "OFF", "12abc", "1,000", "1e3", "+" are not. Catalogue texts that may
// say OFF instead of a number are judged by this.
bool IsNumericText(std::string_view text);

// A span of seconds as "M:SS", or "H:MM:SS" from an hour on (below 0: 0).
std::string DurationText(std::int64_t seconds);

}  // namespace mg
