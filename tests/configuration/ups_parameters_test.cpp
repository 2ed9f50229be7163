/*
 * Pins down the arithmetic and lookups that turn UPS values into what the window shows. Readings
 * are mapped along a straight line and rounded to whole numbers, times are split into minutes and
 * seconds, and certain reserved numbers mean that a parameter is switched off. The expectations
 * also fix what happens at the edges: division by zero, results beyond 32 bits, negative times and
 * power-fail levels with no option of their own. Apart from the fixture with its two grouped
 * option buttons, the tests share no state.
 */
#include "configuration/ups_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/controls.h"

namespace mg {
namespace {

// The line runs through (x1, y1) and (x2, y2), and x is the point to evaluate.
struct MapCase {
  std::int32_t x;
  double x1, x2, y1, y2;
  std::int32_t expected;
};

TEST(LinearMap, AddsAHalfAndRoundsHalvesToEven) {
  const MapCase cases[] = {
      {0, 0, 10, 80, 90, 80},   // y 80.0 -> 80.5 -> 80
      {1, 0, 10, 80, 90, 82},   // y 81.0 -> 81.5 -> 82
      {2, 0, 10, 80, 81, 81},   // y 80.2 -> 80.7 -> 81
      {5, 0, 10, 0, -10, -4},   // y -5.0 -> -4.5 -> -4
      {-3, 0, 1, 0, 1, -2},     // y -3.0 -> -2.5 -> -2
      {20, 0, 10, 0, 10, 20},   // beyond x2 extrapolates
  };
  for (const MapCase& c : cases) {
    EXPECT_EQ(LinearMap(c.x, c.x1, c.x2, c.y1, c.y2), c.expected) << "x=" << c.x;
  }
}

TEST(LinearMap, FailedEvaluationFallsBackToY1) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(LinearMap(5, 3, 3, 80, 288), 80);        // division by zero
  EXPECT_EQ(LinearMap(5, 3, 3, 80.5, 288), 80);      // y1 rounds half to even, no half added
  EXPECT_EQ(LinearMap(5, 3, 3, 81.5, 288), 82);
  EXPECT_EQ(LinearMap(2000000000, 0, 1, 7, 1e12), 7);  // result beyond 32 bits
  EXPECT_EQ(LinearMap(1, 0, 1, 7, inf), 7);            // not finite
  EXPECT_EQ(LinearMap(1, 0, 1, 7, nan), 7);
  // The fallback is itself cut to 32 bits: equal x1 and x2 divide by zero, and the y1 of 1e300
  // ends at the largest integer. A computed result that is too large is not cut like this but
  // replaced by y1, as with the 7 above.
  EXPECT_EQ(LinearMap(1, 1, 1, 1e300, 0), std::numeric_limits<std::int32_t>::max());
}

TEST(LcsFromUpsValue, MapsUpsReadingsToMilliamperes) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {282, 800}, {1015, 2880}, {600, 1710}, {0, 0},
  };
  for (auto [n, mA] : cases) EXPECT_EQ(LcsFromUpsValue(n), mA) << n;
  // Far outside anything a UPS reports: no overflow, the result is cut.
  EXPECT_EQ(LcsFromUpsValue(std::numeric_limits<std::int32_t>::max()),
            std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(LcsFromUpsValue(std::numeric_limits<std::int32_t>::min()),
            std::numeric_limits<std::int32_t>::min());
}

// Both parts are cut toward zero, so a negative time carries its sign in both texts. Seconds are
// not padded to two digits, and minutes run on past 59 instead of becoming hours.
TEST(SplitTime, MinutesAndSecondsAsPlainDecimals) {
  struct Case {
    std::int32_t v;
    const char* min;
    const char* sec;
  } cases[] = {{0, "0", "0"},     {60, "1", "0"},      {75, "1", "15"},   {959, "15", "59"},
               {9959, "165", "59"}, {1000, "16", "40"}, {1200, "20", "0"}, {-75, "-1", "-15"}};
  for (const Case& c : cases) {
    TimeTexts t = SplitTime(c.v);
    EXPECT_EQ(t.minutes, c.min) << c.v;
    EXPECT_EQ(t.seconds, c.sec) << c.v;
  }
}

// The same number can be off for one parameter and a value for another, so the parameter must go
// along with it. Zero does not count as off for CTL or LCS.
TEST(IsOffMarker, EachSwitchableParameterHasItsOwnMarker) {
  EXPECT_TRUE(IsOffMarker(UpsParam::TWL, 1000));
  EXPECT_TRUE(IsOffMarker(UpsParam::POT, 1000));
  EXPECT_FALSE(IsOffMarker(UpsParam::SDT, 1000));  // 16 min 40 s, not off
  EXPECT_TRUE(IsOffMarker(UpsParam::SDT, 10000));
  EXPECT_TRUE(IsOffMarker(UpsParam::CCD, 10000));
  EXPECT_TRUE(IsOffMarker(UpsParam::RCL, 1000));
  EXPECT_TRUE(IsOffMarker(UpsParam::RCH, 1000));
  EXPECT_FALSE(IsOffMarker(UpsParam::TWL, 959));
  EXPECT_FALSE(IsOffMarker(UpsParam::CTL, 0));
  EXPECT_FALSE(IsOffMarker(UpsParam::LCS, 0));
}

// Row i must belong to enumerator i. The loop ends at RBS, so an enumerator placed after it is not
// checked until the bound moves.
TEST(ParamInfo, TableRowsMatchTheirParameter) {
  for (int i = 0; i <= static_cast<int>(UpsParam::RBS); ++i) {
    EXPECT_EQ(static_cast<int>(ParamInfo(static_cast<UpsParam>(i)).param), i);
  }
  EXPECT_EQ(ParamInfo(UpsParam::CCD).mirror, "upsChargeCountDown");
  EXPECT_EQ(ParamInfo(UpsParam::DIT).gate, kGate0207);
  EXPECT_EQ(ParamInfo(UpsParam::POT).checkStringId, 1008);
}

class PowerFailLevelTest : public ::testing::Test {
 protected:
  PowerFailLevelTest() {
    group.Add(opt0);
    group.Add(opt1);
  }
  OptionButton opt0{"optPowerFailLevel(0)"};
  OptionButton opt1{"optPowerFailLevel(1)"};
  OptionGroup group;
};

TEST_F(PowerFailLevelTest, ShowThenGetRoundTripsAndOtherLevelsClearBoth) {
  EXPECT_EQ(GetPowerFailLevel(opt0, opt1), 0);
  ShowPowerFailLevel(opt0, opt1, 215);
  EXPECT_FALSE(opt0.Value());
  EXPECT_TRUE(opt1.Value());
  EXPECT_EQ(GetPowerFailLevel(opt0, opt1), 215);
  ShowPowerFailLevel(opt0, opt1, 180);
  EXPECT_TRUE(opt0.Value());
  EXPECT_FALSE(opt1.Value());
  EXPECT_EQ(GetPowerFailLevel(opt0, opt1), 180);
  // The 180 shown before leaves option 0 set, so the first pass proves that a set option is
  // cleared. With -180 the sign counts: it is not taken for 180.
  for (std::int32_t level : {0, 181, -180}) {
    ShowPowerFailLevel(opt0, opt1, level);
    EXPECT_FALSE(opt0.Value());
    EXPECT_FALSE(opt1.Value());
    EXPECT_EQ(GetPowerFailLevel(opt0, opt1), 0);
  }
}

TEST(PowerFailLevel, OptionOneIsExaminedFirst) {
  // Without a group both may be set; option 1 wins.
  OptionButton opt0("a"), opt1("b");
  opt0.SetValue(true);
  opt1.SetValue(true);
  EXPECT_EQ(GetPowerFailLevel(opt0, opt1), 215);
}

}  // namespace
}  // namespace mg
