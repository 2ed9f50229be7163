// The catalogue reader on real files through the INI reader: the shipped
// sample and damaged files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "configuration/battery_catalogue.h"
#include "configuration/ups_parameters.h"
#include "platform/controls.h"
#include "platform/linux/ini_profile.h"

namespace mg {
namespace {

// Gives each test a temporary directory of its own, so a file written by one cannot be read by
// another.
class CatalogueFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/mg-catalogue-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Binary mode keeps line ends and odd bytes as given. The stream is a temporary that closes at
  // the end of the statement, so the file is complete before Read() opens it.
  void WriteCatalogue(const std::string& bytes) {
    std::ofstream(dir_ / "upsconfig.cfg", std::ios::binary) << bytes;
  }
  void Read() { ReadUpsConfigFile(profile_, dir_.string(), cat_); }

  std::filesystem::path dir_;
  IniProfile profile_;
  BatteryCatalogue cat_;
};

TEST_F(CatalogueFileTest, ShippedSampleLoadsAndFillsTheList) {
  // Reads the data directory of the source tree; the temporary directory is not used here.
  ReadUpsConfigFile(profile_, MG_SOURCE_DATA_DIR, cat_);
  ASSERT_GE(cat_.NrOfEntries, 2);
  ASSERT_EQ(cat_.BatteryTable.size(), static_cast<std::size_t>(cat_.NrOfEntries));

  std::set<std::string> names;
  for (const BatteryType& e : cat_.BatteryTable) {
    SCOPED_TRACE(e.BatteryName);
    EXPECT_FALSE(e.BatteryName.empty());
    // insert() reports false for a name already in the set, which is how a duplicate is found.
    EXPECT_TRUE(names.insert(e.BatteryName).second) << "duplicate name";
    // The load current the UPS can hold runs from 800 to 2880 mA.
    EXPECT_LE(LcsFromUpsValue(282), e.LoadCurrentLow);
    EXPECT_LT(e.LoadCurrentLow, e.LoadCurrentHigh);
    EXPECT_LE(e.LoadCurrentHigh, LcsFromUpsValue(1015));
    EXPECT_LT(e.ChargeTempLow, e.ChargeTempHigh);
    EXPECT_GT(e.ChangeBatteryAge, 0);
  }
  // A first run selects type 1 with the default load current: it must fit.
  const BatteryType& first = cat_.BatteryTable[1];
  EXPECT_LE(first.LoadCurrentLow, 800);
  EXPECT_GE(first.LoadCurrentHigh, 800);

  ComboBox box("cmbAccuType");
  FillAccuTypeList(cat_, box, [](int id) { return "string " + std::to_string(id); });
  EXPECT_EQ(box.ListCount(), cat_.NrOfEntries);
  // Entry 0 of the sample carries the other-type name, so the list shows string 272 in its place.
  EXPECT_EQ(box.ListItem(0), "string 272");
}

TEST_F(CatalogueFileTest, MissingFileGivesTheEmptyCatalogue) {
  Read();
  EXPECT_EQ(cat_.NrOfEntries, 0);
  EXPECT_EQ(cat_.DigitalInputKey, "0");
  EXPECT_EQ(cat_.LifeTimeLed, "0");
  ASSERT_EQ(cat_.BatteryTable.size(), 1u);
  EXPECT_EQ(cat_.BatteryTable[0].BatteryName, "");
}

TEST_F(CatalogueFileTest, FileThatIsNotTextReadsAsEmpty) {
  std::string bytes;
  // The factor is odd, so 256 steps in a row give 256 different byte values; 4096 bytes hold each
  // value 16 times, and the same bytes come out on every run.
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
  WriteCatalogue(bytes);
  Read();
  EXPECT_EQ(cat_.NrOfEntries, 0);
  EXPECT_EQ(cat_.BatteryTable.size(), 1u);
}

// The count of 9 under [OTHER] must not be used. Section and key are written in lower case here
// and are still found, so the INI reader ignores letter case, unlike the map used in the catalogue
// tests.
TEST_F(CatalogueFileTest, LongNameIsCutAndOtherSectionsAreIgnored) {
  WriteCatalogue("[OTHER]\r\nNrOfEntries=9\r\n[battery]\r\nnrofentries=1\r\nBatteryName0=" +
                 std::string(300, 'N') + "\r\nLoadCurrentHigh0=1500\r\n");
  Read();
  EXPECT_EQ(cat_.NrOfEntries, 1);
  EXPECT_EQ(cat_.BatteryTable[0].BatteryName, std::string(254, 'N'));
  EXPECT_EQ(cat_.BatteryTable[0].LoadCurrentHigh, 1500);
}

// 2147483647 is the largest 32-bit signed number, so adding one to it before the cut would
// overflow. Record 0 is still read, and the last record kept is empty.
TEST_F(CatalogueFileTest, HugeCountStaysBounded) {
  WriteCatalogue("[BATTERY]\nNrOfEntries=2147483647\nBatteryName0=A\n");
  Read();
  EXPECT_EQ(cat_.NrOfEntries, kMaxBatteryEntries);
  EXPECT_EQ(cat_.BatteryTable.size(), static_cast<std::size_t>(kMaxBatteryEntries));
  EXPECT_EQ(cat_.BatteryTable[0].BatteryName, "A");
  EXPECT_EQ(cat_.BatteryTable.back().BatteryName, "");
}

}  // namespace
}  // namespace mg
