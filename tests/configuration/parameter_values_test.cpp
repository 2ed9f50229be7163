/*
 * Checks how the entries of the window and the selected battery type become the text of a command
 * value and the value held beside it. The tests fill a ParameterInputs, ask ParameterValue for one
 * parameter at a time and compare both forms; later ones store results with HoldParameterValue or
 * take a ParameterSnapshot from the inputs. The inputs only point to the catalogue, so a change to
 * the catalogue shows in the next call.
 */
#include "configuration/parameter_values.h"

#include <gtest/gtest.h>

#include "configuration/battery_catalogue.h"

namespace mg {
namespace {

// One selected battery type whose fields the cases fill in.
class ParameterValueTest : public ::testing::Test {
 protected:
  // Selects the second of two records, so code that reads record 0 by mistake would fail.
  ParameterValueTest() {
    cat.BatteryTable.resize(2);
    in.catalogue = &cat;
    in.batteryIndex = 1;
  }
  BatteryType& Battery() { return cat.BatteryTable[1]; }
  // For parameters that must have a value. An empty result is reported as a failure and replaced
  // by a marker, so the test goes on without touching an empty optional.
  CommandValue Value(UpsParam p) {
    auto v = ParameterValue(p, in);
    EXPECT_TRUE(v.has_value());
    return v.value_or(CommandValue{"<none>", -1, {}});
  }

  BatteryCatalogue cat;
  ParameterInputs in;
};

// Minutes and seconds are sent as total seconds: 15:59 is 15 * 60 + 59 = 959. TWL and POT are
// padded to three digits, SDT to four. When off, the held value is 1000 or 10000, one more than
// those digits can show, so it cannot be mistaken for a time.
TEST_F(ParameterValueTest, TimeSwitches) {
  struct Case {
    UpsParam p;
    int on;
    const char* min;
    const char* sec;
    const char* text;
    std::int32_t held;
  } cases[] = {
      {UpsParam::TWL, 1, "1", "0", "060", 60},
      {UpsParam::TWL, 1, "15", "59", "959", 959},
      {UpsParam::TWL, 1, "0", "0", "000", 0},
      {UpsParam::TWL, 1, " 2 min", "", "120", 120},  // numeric-prefix rule, empty is 0
      {UpsParam::TWL, 0, "1", "0", "OFF", 1000},
      {UpsParam::TWL, 2, "1", "0", "OFF", 1000},  // only a tick (1) counts
      {UpsParam::SDT, 1, "5", "0", "0300", 300},
      {UpsParam::SDT, 1, "165", "59", "9959", 9959},
      {UpsParam::SDT, 0, "5", "0", "OFF", 10000},
      {UpsParam::POT, 1, "2", "0", "120", 120},
      {UpsParam::POT, 0, "2", "0", "OFF", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ParamInfo(c.p).code) + " " + c.min + ":" + c.sec);
    // The three switches get the same entries, because a case asks for one parameter only.
    in.twlOn = in.sdtOn = in.potOn = c.on;
    in.twlMinutes = in.sdtMinutes = in.potMinutes = c.min;
    in.twlSeconds = in.sdtSeconds = in.potSeconds = c.sec;
    CommandValue v = Value(c.p);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.held, c.held);
  }
}

TEST_F(ParameterValueTest, PowerFailLevelAndLoadCurrent) {
  for (auto [level, text] : {std::pair{180, "180"}, {215, "215"}, {0, "000"}}) {
    in.powerFailLevel = level;
    CommandValue v = Value(UpsParam::PFL);
    EXPECT_EQ(v.text, text);
    EXPECT_EQ(v.held, level);
  }
  // Milliamperes become amperes with two decimals, and an exact half goes to the even digit: 1005
  // is 1.005 and gives 1.00, 1015 is 1.015 and gives 1.02, 12345 gives 12.34. The numeric-prefix
  // rule applies, so an empty box counts as 0.
  struct {
    const char* lcs;
    const char* text;
  } lcsCases[] = {{"800", "0.80"},  {"2880", "2.88"}, {"1710", "1.71"}, {"0", "0.00"},
                  {"", "0.00"},     {"12345", "12.34"}, {"1005", "1.00"}, {"1015", "1.02"},
                  {" 950 mA", "0.95"}, {"-800", "-0.80"}};
  for (const auto& c : lcsCases) {
    in.lcs = c.lcs;
    CommandValue v = Value(UpsParam::LCS);
    EXPECT_EQ(v.text, c.text) << c.lcs;
    EXPECT_EQ(v.heldText, c.lcs);  // verification compares texts
  }
}

// Four characters including the sign: 5 becomes 0005 and -5 becomes -005. A number that needs more
// room keeps its digits, as -1234 does.
TEST_F(ParameterValueTest, ChargeTemperaturesAndAgeFromTheSelectedType) {
  for (auto [n, text] : {std::pair{-5, "-005"}, {5, "0005"}, {0, "0000"}, {-15, "-015"},
                         {-1234, "-1234"}, {45, "0045"}}) {
    Battery().ChargeTempLow = n;
    Battery().ChargeTempHigh = n;
    EXPECT_EQ(Value(UpsParam::CTL).text, text);
    EXPECT_EQ(Value(UpsParam::CTH).text, text);
    EXPECT_EQ(Value(UpsParam::CTL).held, n);
  }
  Battery().ChangeBatteryAge = 48;
  EXPECT_EQ(Value(UpsParam::AGE).text, "048");
  Battery().ChangeBatteryAge = 1200;
  EXPECT_EQ(Value(UpsParam::AGE).text, "1200");  // padded, never cut
}

// Only the three letters OFF, in any case and without blanks, switch off; any other text here
// counts as on. That includes "0", the value the catalogue reader gives when the key is missing.
TEST_F(ParameterValueTest, CatalogueSwitchesIgnoreLetterCase) {
  struct {
    const char* text;
    const char* sent;
    std::int32_t held;
  } cases[] = {{"OFF", "OFF", 0}, {"off", "OFF", 0}, {"oFf", "OFF", 0}, {"0", "ON_", 1},
               {"", "ON_", 1},     {"ON", "ON_", 1},  {" OFF", "ON_", 1}, {"OFF ", "ON_", 1},
               {"OFFX", "ON_", 1}};
  for (const auto& c : cases) {
    cat.DigitalInputKey = c.text;
    cat.LifeTimeLed = c.text;
    for (UpsParam p : {UpsParam::DIT, UpsParam::LTL}) {
      CommandValue v = Value(p);
      EXPECT_EQ(v.text, c.sent) << '"' << c.text << '"';
      EXPECT_EQ(v.held, c.held) << '"' << c.text << '"';
    }
  }
}

// Here the whole text must be a number, apart from blanks around it: "12abc" is OFF, where the
// numeric-prefix rule would give 12. The sign comes on top of the padding, so -3 becomes -0003 and
// not the -003 that a charge temperature would give.
TEST_F(ParameterValueTest, CountDownAndRemainCurrentsAreOffUnlessNumeric) {
  struct {
    const char* text;
    const char* ccd;
    std::int32_t ccdHeld;
    const char* rc;
    std::int32_t rcHeld;
  } cases[] = {
      {"12", "0012", 12, "012", 12},
      {"0", "0000", 0, "000", 0},
      {" 7 ", "0007", 7, "007", 7},
      {"-3", "-0003", -3, "-003", -3},
      {"12.5", "0012", 12, "012", 12},  // halves to even
      {"13.5", "0014", 14, "014", 14},
      {".5", "0000", 0, "000", 0},
      {"OFF", "OFF", 10000, "OFF", 1000},
      {"", "OFF", 10000, "OFF", 1000},
      {"12abc", "OFF", 10000, "OFF", 1000},
      {"1,000", "OFF", 10000, "OFF", 1000},
      {"1e3", "OFF", 10000, "OFF", 1000},
      {"-", "OFF", 10000, "OFF", 1000},
      {"1.2.3", "OFF", 10000, "OFF", 1000},
      {"99999999999", "OFF", 10000, "OFF", 1000},  // cannot be held in 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    Battery().ChargeCountDown = Battery().RemainCurrentLow = Battery().RemainCurrentHigh = c.text;
    CommandValue ccd = Value(UpsParam::CCD);
    EXPECT_EQ(ccd.text, c.ccd);
    EXPECT_EQ(ccd.held, c.ccdHeld);
    // Both remaining currents use the three-digit form, with 1000 as the held value for off.
    for (UpsParam p : {UpsParam::RCL, UpsParam::RCH}) {
      CommandValue rc = Value(p);
      EXPECT_EQ(rc.text, c.rc);
      EXPECT_EQ(rc.held, c.rcHeld);
    }
  }
}

// DIT and LTL are stored once per catalogue and not per record, yet they too give no value without
// a selected type.
TEST_F(ParameterValueTest, BatteryGroupNeedsASelectedType) {
  const UpsParam group[] = {UpsParam::CTL, UpsParam::CTH, UpsParam::AGE, UpsParam::DIT,
                            UpsParam::LTL, UpsParam::CCD, UpsParam::RCL, UpsParam::RCH};
  // One index before and one just past the table of two records.
  for (int index : {-1, 2}) {
    in.batteryIndex = index;
    for (UpsParam p : group) EXPECT_FALSE(ParameterValue(p, in)) << ParamInfo(p).code;
    EXPECT_TRUE(ParameterValue(UpsParam::TWL, in));
    EXPECT_TRUE(ParameterValue(UpsParam::PFL, in));
  }
  // Now the index would be valid and the catalogue is missing, so the pointer has to be checked as
  // well. RBS still has a value, as it needs no catalogue.
  in.batteryIndex = 0;
  in.catalogue = nullptr;
  EXPECT_FALSE(ParameterValue(UpsParam::DIT, in));
  EXPECT_FALSE(ParameterValue(UpsParam::TMP, in));  // read only
  EXPECT_EQ(ParameterValue(UpsParam::RBS, in)->text, "OFF");
}

// The off markers arrive as 1000 for TWL and 10000 for SDT and CCD. The load current is held as
// text, the others checked here as numbers.
TEST_F(ParameterValueTest, HoldingStoresEachValueInItsOwnField) {
  in.twlOn = 0;
  in.sdtOn = 0;
  in.lcs = "1500";
  Battery().ChargeTempLow = -5;
  Battery().ChargeCountDown = "OFF";
  cat.LifeTimeLed = "on";
  UpsParameters params;
  for (UpsParam p : {UpsParam::TWL, UpsParam::SDT, UpsParam::LCS, UpsParam::CTL, UpsParam::CCD,
                     UpsParam::LTL, UpsParam::RBS}) {
    HoldParameterValue(params, p, Value(p));
  }
  EXPECT_EQ(params.TWL, 1000);
  EXPECT_EQ(params.SDT, 10000);
  EXPECT_EQ(params.LCS, "1500");
  EXPECT_EQ(params.CTL, -5);
  EXPECT_EQ(params.CCD, 10000);
  EXPECT_EQ(params.LTL, 1);
  EXPECT_EQ(params.POT, 0);  // untouched fields keep their start value
  EXPECT_EQ(params.CTH, 0);
  EXPECT_EQ(params.DIT, 0);
}

// Here the boxes become numbers by the numeric-prefix rule and are kept within 16 bits: 99999 ends
// at 32767, "abc" gives 0, and 2.5 goes to the even 2. The load current is a number too, unlike in
// the held parameters.
TEST(ParameterSnapshot, TakenFromTheControlsWithTheFirmwareGateOnPfl) {
  ParameterInputs in;
  in.twlOn = 1;
  in.twlMinutes = "15";
  in.twlSeconds = "59";
  in.sdtOn = 0;
  in.sdtMinutes = "";  // cleared box counts as 0
  in.sdtSeconds = "abc";
  in.potOn = 1;
  in.potMinutes = "99999";  // beyond 16 bits: cut
  in.potSeconds = "2.5";
  in.powerFailLevel = 215;
  in.batteryIndex = -1;
  in.lcs = "1710";

  ParameterSnapshot s = TakeParameterSnapshot(in, true);
  EXPECT_EQ(s.TwlOn, 1);
  EXPECT_EQ(s.TwlMinutes, 15);
  EXPECT_EQ(s.TwlSeconds, 59);
  EXPECT_EQ(s.SdtOn, 0);
  EXPECT_EQ(s.SdtMinutes, 0);
  EXPECT_EQ(s.SdtSeconds, 0);
  EXPECT_EQ(s.PotMinutes, 32767);
  EXPECT_EQ(s.PotSeconds, 2);
  EXPECT_EQ(s.PFL, 215);
  EXPECT_EQ(s.BatteryTypeIndex, -1);
  EXPECT_EQ(s.LCS, 1710);
  // The inputs still say 215; with the gate closed the level is stored as 0.
  EXPECT_EQ(TakeParameterSnapshot(in, false).PFL, 0);
}

}  // namespace
}  // namespace mg
