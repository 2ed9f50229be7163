/*
 * Checks that text becomes a number by its leading part alone, or 0 if it has none, and that
 * rounding sends halves to the even neighbour and stops at the integer type's upper limit.
 */
#include "support/text_number.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(TextToNumber, TakesTheLeadingNumberOnly) {
  struct Case { const char* text; double want; };
  // The comma and the exponent both end the number, so "1,5" and "1e3" give 1.
  const Case cases[] = {
      {"", 0},       {"abc", 0},     {"  12.5kg", 12.5}, {"-3", -3},   {"+7", 7},
      {".5", 0.5},   {"1,5", 1},     {"\t 42 ", 42},     {"- 3", 0},   {"02.07", 2.07},
      {"0.80", 0.8}, {"1e3", 1},     {"3.", 3},          {"-.25", -0.25},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.want) << c.text;
}

TEST(TextToNumber, RoundsHalvesToEven) {
  struct Case { double in; long long want; };
  const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2},
                        {2.5001, 3}, {0.5, 0}, {1.5, 2}, {1e30, INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.want) << c.in;
  // 282.5 lies midway between 282 and 283 and goes to the even one.
  EXPECT_EQ(TextToInt("282.5"), 282);
  EXPECT_EQ(TextToInt("99999999999999"), INT_MAX);
  EXPECT_EQ(LeadingDigits("3"), 3);
  EXPECT_EQ(LeadingDigits("x3"), 0);
}

}  // namespace
}  // namespace mg
