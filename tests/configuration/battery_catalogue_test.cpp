/*
 * Exercises the battery catalogue in memory: reading it, looking up a record by index, filling the
 * combo box and answering a click on it. The reader tests put keys into a map-backed profile, read
 * once or twice and inspect the resulting BatteryCatalogue, so no disk file is involved. The list
 * and click tests build the catalogue by hand and pass it to free functions together with a box
 * and fake dialogs. Language strings come back as their id in angle brackets, so an expected
 * "<272>" tells which string was asked for.
 */
#include "configuration/battery_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/controls.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/profile.h"

namespace mg {
namespace {

// An INI reader over a map of files, each a map of "SECTION/key" -> value.
// Counts look-ups so that a damaged count can be shown not to run away.
class MapProfile : public Profile {
 public:
  // Both levels are matched exactly, letter case included, so a test has to spell path, section
  // and key just as the reader asks for them.
  std::map<std::string, std::map<std::string, std::string>> files;
  // Raised by GetString alone; the other methods leave it as it is.
  int lookups = 0;

  std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view def, std::size_t maxChars) override {
    // Counted before the file is looked for, so requests to a missing file count as well.
    ++lookups;
    auto f = files.find(std::string(file));
    // The default is cut to maxChars too, so the length limit holds whichever way the text is
    // found.
    if (f == files.end()) return std::string(def.substr(0, maxChars));
    auto v = f->second.find(std::string(section) + "/" + std::string(key));
    // One branch is a temporary and the other a stored string, so the conditional yields a
    // temporary copy; binding it to a const reference keeps it alive until the return.
    const std::string& text = v == f->second.end() ? std::string(def) : v->second;
    return text.substr(0, maxChars);
  }
  // Ignores the files and hands back the default, so the numbers the tests set can reach the
  // reader only as text through GetString.
  int GetInt(std::string_view, std::string_view, std::string_view, int def) override { return def; }
  bool WriteString(std::string_view, std::string_view, std::string_view, std::string_view) override {
    return false;
  }
  // A file with no keys still exists, which is how a missing count is told apart from a missing
  // file.
  bool FileExists(std::string_view path) override { return files.count(std::string(path)) > 0; }
};

constexpr const char* kDir = "/opt/mg";
// Has to equal kDir plus the file name the reader appends; with any other path the look-ups would
// miss and the tests would see defaults only.
constexpr const char* kFile = "/opt/mg/upsconfig.cfg";

// googletest builds a new fixture for each test, so the files, the look-up counter and the
// catalogue start fresh.
class CatalogueTest : public ::testing::Test {
 protected:
  // The first key creates the file; setting the same key again replaces its value.
  void Set(const std::string& key, const std::string& value) {
    profile.files[kFile]["BATTERY/" + key] = value;
  }
  // Reads into the same catalogue on repeated calls, so a second read shows what is left over from
  // the first.
  void Read() { ReadUpsConfigFile(profile, kDir, cat); }

  MapProfile profile;
  BatteryCatalogue cat;
};

// Keys of a record carry its index as a suffix: BatteryName0 belongs to BatteryTable[0]. Currents,
// temperatures and age become numbers, while the count-down and the remaining currents stay text,
// so that "OFF" can be told from a number.
TEST_F(CatalogueTest, ReadsEntriesInIndexOrderWithCatalogueSwitches) {
  Set("NrOfEntries", "2");
  Set("DigitalInputKey", "off");
  Set("LifeTimeLed", "ON");
  Set("BatteryName0", "Lead 7 Ah");
  Set("LoadCurrentLow0", "800");
  Set("LoadCurrentHigh0", "1400");
  Set("ChargeTempLow0", "-10");
  Set("ChargeTempHigh0", "45");
  Set("ChangeBatteryAge0", "48");
  Set("ChargeCountDown0", "12");
  Set("RemainCurrentLow0", "50");
  Set("RemainCurrentHigh0", "OFF");
  Set("BatteryName1", "Lithium 6 Ah");
  Set("LoadCurrentHigh1", "2880");
  Read();

  EXPECT_EQ(cat.NrOfEntries, 2);
  EXPECT_EQ(cat.DigitalInputKey, "off");
  EXPECT_EQ(cat.LifeTimeLed, "ON");
  ASSERT_EQ(cat.BatteryTable.size(), 2u);
  const BatteryType& e0 = cat.BatteryTable[0];
  EXPECT_EQ(e0.BatteryName, "Lead 7 Ah");
  EXPECT_EQ(e0.LoadCurrentLow, 800);
  EXPECT_EQ(e0.LoadCurrentHigh, 1400);
  EXPECT_EQ(e0.ChargeTempLow, -10);
  EXPECT_EQ(e0.ChargeTempHigh, 45);
  EXPECT_EQ(e0.ChangeBatteryAge, 48);
  EXPECT_EQ(e0.ChargeCountDown, "12");
  EXPECT_EQ(e0.RemainCurrentLow, "50");
  EXPECT_EQ(e0.RemainCurrentHigh, "OFF");
  // Entry 1 names only two keys: the others take their defaults.
  const BatteryType& e1 = cat.BatteryTable[1];
  EXPECT_EQ(e1.BatteryName, "Lithium 6 Ah");
  EXPECT_EQ(e1.LoadCurrentLow, 0);
  EXPECT_EQ(e1.LoadCurrentHigh, 2880);
  // Fields kept as text default to "0", not to an empty string.
  EXPECT_EQ(e1.ChargeCountDown, "0");
  EXPECT_EQ(e1.RemainCurrentHigh, "0");
}

TEST_F(CatalogueTest, ReadingReplacesAnEarlierCatalogue) {
  Set("NrOfEntries", "3");
  Read();
  ASSERT_EQ(cat.BatteryTable.size(), 3u);
  // With the files gone the second read takes the missing-file path. The three old records must
  // go, the table shrinks to one empty record rather than none, and the switches return to their
  // default.
  profile.files.clear();
  Read();
  EXPECT_EQ(cat.NrOfEntries, 0);
  ASSERT_EQ(cat.BatteryTable.size(), 1u);
  EXPECT_EQ(cat.BatteryTable[0].BatteryName, "");
  EXPECT_EQ(cat.DigitalInputKey, "0");
}

// Damaged or missing catalogues: the table keeps at least one record, the
// count stays within the table and the read stays bounded.
struct BadCatalogueCase {
  // Becomes the suffix of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  // When false, nrOfEntries is not applied, because setting a key would create the file.
  bool fileExists;
  const char* nrOfEntries;  // nullptr: key missing
  int expectedEntries;
  // Equals expectedEntries, except that a count of 0 still leaves one record.
  std::size_t expectedTableSize;
};

class BadCatalogueTest : public CatalogueTest,
                         public ::testing::WithParamInterface<BadCatalogueCase> {};

// Goes through the same steps for a missing file, an unusable count and an oversized one, so the
// size rule and the look-up limit are checked for each case.
TEST_P(BadCatalogueTest, EndsWithABoundedUsableTable) {
  const BadCatalogueCase& c = GetParam();
  if (c.fileExists) {
    // The bare index creates the file without keys; without it MissingCount would repeat
    // MissingFile.
    profile.files[kFile];
    if (c.nrOfEntries) Set("NrOfEntries", c.nrOfEntries);
  }
  Read();
  EXPECT_EQ(cat.NrOfEntries, c.expectedEntries);
  EXPECT_EQ(cat.BatteryTable.size(), c.expectedTableSize);
  // Code that loops up to NrOfEntries may therefore index the table without a check of its own.
  EXPECT_GE(cat.BatteryTable.size(), static_cast<std::size_t>(cat.NrOfEntries));
  // Three catalogue keys plus nine keys per record. A count of 2000000000 stays within this limit
  // only if it is cut before the record loop starts.
  EXPECT_LE(profile.lookups, 3 + 9 * kMaxBatteryEntries);
}

// The count follows the numeric-prefix rule: " 3 types" skips the blank and stops after 3, "many"
// has no number and gives 0. A half goes to the even neighbour, so 2.5 becomes 2. Negative counts
// end at 0, and a number too large for 32 bits ends at kMaxBatteryEntries instead of wrapping
// round.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCatalogueTest,
    ::testing::Values(
        BadCatalogueCase{"MissingFile", false, nullptr, 0, 1},
        BadCatalogueCase{"MissingCount", true, nullptr, 0, 1},
        BadCatalogueCase{"ZeroCount", true, "0", 0, 1},
        BadCatalogueCase{"NegativeCount", true, "-5", 0, 1},
        BadCatalogueCase{"NotANumber", true, "many", 0, 1},
        BadCatalogueCase{"NumericPrefix", true, " 3 types", 3, 3},
        BadCatalogueCase{"HalfRoundsToEven", true, "2.5", 2, 2},
        BadCatalogueCase{"HugeCount", true, "2000000000", kMaxBatteryEntries,
                         static_cast<std::size_t>(kMaxBatteryEntries)},
        BadCatalogueCase{"BeyondInt32", true, "99999999999999999999", kMaxBatteryEntries,
                         static_cast<std::size_t>(kMaxBatteryEntries)}),
    [](const auto& info) { return std::string(info.param.name); });

// The announced count sets the table size, not the keys found. Records 1 and 2 have no keys, so
// they get an empty name and the range 0 to 0.
TEST_F(CatalogueTest, FewerEntriesThanAnnouncedGiveEmptyRecords) {
  Set("NrOfEntries", "3");
  Set("BatteryName0", "Only one");
  Set("LoadCurrentHigh0", "2000");
  Read();
  ASSERT_EQ(cat.BatteryTable.size(), 3u);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(cat.BatteryTable[i].BatteryName, "");
    EXPECT_EQ(cat.BatteryTable[i].LoadCurrentLow, 0);
    EXPECT_EQ(cat.BatteryTable[i].LoadCurrentHigh, 0);
  }
}

// "1500mA" gives 1500 because reading stops at the first letter, and "abc" gives 0. "  -7.5" lies
// halfway between -8 and -7 and goes to the even -8. A name of 300 characters keeps its first 254.
TEST_F(CatalogueTest, GarbledValuesFollowTheNumericPrefixRuleAndTextsAreCut) {
  Set("NrOfEntries", "1");
  Set("BatteryName0", std::string(300, 'x'));
  Set("LoadCurrentLow0", "abc");
  Set("LoadCurrentHigh0", "1500mA");
  Set("ChargeTempLow0", "  -7.5");
  // A control byte and two bytes outside ASCII hold no number, so the age becomes 0 and the read
  // goes on.
  Set("ChangeBatteryAge0", std::string("\x01\xff\x80", 3));
  Read();
  const BatteryType& e = cat.BatteryTable[0];
  EXPECT_EQ(e.BatteryName, std::string(254, 'x'));
  EXPECT_EQ(e.LoadCurrentLow, 0);
  EXPECT_EQ(e.LoadCurrentHigh, 1500);
  EXPECT_EQ(e.ChargeTempLow, -8);
  EXPECT_EQ(e.ChangeBatteryAge, 0);
}

// The result points into the table and is no copy, so it is valid only until the table is resized.
// Only the table is sized here and NrOfEntries is not set: the limits checked are those of the
// table.
TEST(SelectedBatteryType, OnlyIndicesOfTheTable) {
  BatteryCatalogue cat;
  cat.BatteryTable.resize(2);
  EXPECT_EQ(SelectedBatteryType(cat, -1), nullptr);
  EXPECT_EQ(SelectedBatteryType(cat, 0), &cat.BatteryTable[0]);
  EXPECT_EQ(SelectedBatteryType(cat, 1), &cat.BatteryTable[1]);
  EXPECT_EQ(SelectedBatteryType(cat, 2), nullptr);
}

// --- the battery list -------------------------------------------------------

std::string Lookup(int id) { return "<" + std::to_string(id) + ">"; }

// Only the lower-case "#othertype#" is replaced by string 272; "#OtherType#" is listed as it
// stands. The four records are listed although NrOfEntries is not set, so the list follows the
// size of the table.
TEST(FillAccuTypeList, ListsNamesInOrderAndTranslatesOnlyTheExactOtherTypeName) {
  BatteryCatalogue cat;
  cat.BatteryTable.resize(4);
  cat.BatteryTable[0].BatteryName = "Lead 7 Ah";
  cat.BatteryTable[1].BatteryName = "#othertype#";
  cat.BatteryTable[2].BatteryName = "#OtherType#";
  cat.BatteryTable[3].BatteryName = "";
  ComboBox box("cmbAccuType");
  box.AddItem("0");
  box.AddItem("1");
  // Gives the box old items and a selection, so that the refill has something to remove.
  ASSERT_TRUE(box.SetListIndex(1));
  int clicks = 0;
  // Attached after the selection above, so the counter sees only clicks raised by the filling
  // itself. A click at that point would check the load current against a type nobody chose.
  box.OnClick = [&] { ++clicks; };

  FillAccuTypeList(cat, box, Lookup);

  EXPECT_EQ(box.List(), (std::vector<std::string>{"Lead 7 Ah", "<272>", "#OtherType#", ""}));
  EXPECT_EQ(cat.BatteryTable[1].BatteryName, "<272>");  // the table follows the list
  EXPECT_EQ(box.ListIndex(), -1);
  EXPECT_EQ(clicks, 0);
}

// A new catalogue already holds one record with an empty name, hence one empty line and not an
// empty list.
TEST(FillAccuTypeList, AnEmptyCatalogueShowsOneEmptyEntry) {
  BatteryCatalogue cat;
  ComboBox box("cmbAccuType");
  FillAccuTypeList(cat, box, Lookup);
  EXPECT_EQ(box.List(), (std::vector<std::string>{""}));
}

// --- cmbAccuType_Click --------------------------------------------------------

struct ClickCase {
  const char* name;
  int low, high;
  // The load current as typed, which may hold blanks, a unit or no number.
  const char* lcs;
  // True when the handler must show its message, correct the box and ask for the focus.
  bool refused;
  const char* corrected = "";  // the box after a refusal: the nearer end of the range
};

class AccuTypeClickTest : public ::testing::TestWithParam<ClickCase> {};

// The return value tells whether the message was shown. A refusal has three effects that belong
// together: the message names the nearer limit, the box takes that limit and the focus callback
// runs once. An accepted current has none of them.
TEST_P(AccuTypeClickTest, ChecksTheLoadCurrentAgainstTheChosenRange) {
  const ClickCase& c = GetParam();
  BatteryCatalogue cat;
  cat.NrOfEntries = 2;
  cat.BatteryTable.resize(2);
  // Only record 1 gets the range of the case, so a check against record 0 would show up.
  cat.BatteryTable[1].LoadCurrentLow = c.low;
  cat.BatteryTable[1].LoadCurrentHigh = c.high;
  ComboBox box("cmbAccuType");
  box.AddItem("a");
  box.AddItem("b");
  ASSERT_TRUE(box.SetListIndex(1));
  TextBox txtLCS("txtLCS");
  txtLCS.SetText(c.lcs);
  FakeDialogs dialogs;
  int focused = 0;

  const bool shown = cmbAccuType_Click(cat, box, txtLCS, dialogs, Lookup, "Title",
                                       [&] { ++focused; });

  EXPECT_EQ(shown, c.refused);
  if (c.refused) {
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, std::string("<1024>\r\r<3300> ") + c.corrected + " <3301>");
    EXPECT_EQ(dialogs.boxes[0].caption, "Title");
    EXPECT_EQ(dialogs.boxes[0].flags, kMbOk | kMbIconInformation);
    EXPECT_EQ(txtLCS.Text(), c.corrected);
    EXPECT_EQ(focused, 1);
  } else {
    EXPECT_TRUE(dialogs.boxes.empty());
    // An accepted text is not tidied up: " 1500 mA" stays as typed.
    EXPECT_EQ(txtLCS.Text(), c.lcs);
    EXPECT_EQ(focused, 0);
  }
}

// Both ends belong to the range. The comparison comes before any rounding: 2000.4 is refused
// although it would round to 2000. Text without a number counts as 0, so "abc" is refused by 1000
// to 2000, while an empty box fits the range 0 to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccuTypeClickTest,
    ::testing::Values(ClickCase{"BelowRange", 1000, 2000, "800", true, "1000"},
                      // The type a user chose: 800 is below it, 900 is its least.
                      ClickCase{"BelowNarrowRange", 900, 1800, "800", true, "900"},
                      ClickCase{"InsideRange", 1000, 2000, "1500", false},
                      ClickCase{"AtLowerEnd", 1000, 2000, "1000", false},
                      ClickCase{"AtUpperEnd", 1000, 2000, "2000", false},
                      ClickCase{"AboveRange", 1000, 2000, "2001", true, "2000"},
                      ClickCase{"FractionAboveRange", 1000, 2000, "2000.4", true, "2000"},
                      ClickCase{"NumericPrefix", 1000, 2000, " 1500 mA", false},
                      ClickCase{"NoNumberCountsAsZero", 1000, 2000, "abc", true, "1000"},
                      ClickCase{"EmptyRecordRefusesAnyCurrent", 0, 0, "1", true, "0"},
                      ClickCase{"EmptyRecordTakesZero", 0, 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The current of 5 lies below the range of record 0, so any check that did run would show a
// message and change the box.
TEST(AccuTypeClick, NoSelectionOrIndexBeyondTheCatalogueDoesNothing) {
  BatteryCatalogue cat;
  cat.NrOfEntries = 1;
  cat.BatteryTable[0].LoadCurrentLow = 1000;
  cat.BatteryTable[0].LoadCurrentHigh = 2000;
  ComboBox box("cmbAccuType");
  box.AddItem("a");
  box.AddItem("placeholder beyond the table");
  TextBox txtLCS("txtLCS");
  txtLCS.SetText("5");
  FakeDialogs dialogs;

  // Nothing is selected yet. The focus callback is left out, as it is optional.
  EXPECT_FALSE(cmbAccuType_Click(cat, box, txtLCS, dialogs, Lookup, "T"));
  ASSERT_TRUE(box.SetListIndex(1));
  EXPECT_FALSE(cmbAccuType_Click(cat, box, txtLCS, dialogs, Lookup, "T"));
  // Without a catalogue the one empty entry is no battery type.
  cat.NrOfEntries = 0;
  // Record 0 still exists in the table with its range, so it is NrOfEntries, not the table size,
  // that makes the handler ignore it.
  ASSERT_TRUE(box.SetListIndex(0));
  EXPECT_FALSE(cmbAccuType_Click(cat, box, txtLCS, dialogs, Lookup, "T"));
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(txtLCS.Text(), "5");
}

}  // namespace
}  // namespace mg
