// The shipped language tables: complete, clean, and fit to be joined into
// the messages the program composes.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/strings_table.h"
#include "support/language_ids.h"

namespace mg {
namespace {

LanguageTable LoadShipped(const std::string& name) {
  std::ifstream in(std::string(MG_SOURCE_DATA_DIR) + "/lang/" + name, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return ParseLanguageTable(content.str());
}

std::size_t Characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Texts that the program joins to something else without a blank of its own
// and that therefore begin or end with one.
const std::set<std::uint32_t> kLeadingBlank = {1009};   // follows 1002 directly
const std::set<std::uint32_t> kTrailingBlank = {1021,   // + the error's description
                                                1029};  // + the lower limit

class ShippedTable : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedTable, HasExactlyTheIdsTheProgramUses) {
  const LanguageTable t = LoadShipped(GetParam());
  for (const auto& p : t.problems) ADD_FAILURE() << GetParam() << " " << p;

  const std::set<std::uint32_t> used(kLanguageIds.begin(), kLanguageIds.end());
  EXPECT_EQ(used.size(), kLanguageIds.size()) << "an id is listed twice";
  for (std::uint32_t id : used) EXPECT_TRUE(t.texts.count(id)) << "missing id " << id;
  for (const auto& [id, text] : t.texts) EXPECT_TRUE(used.count(id)) << "stray id " << id;
}

TEST_P(ShippedTable, TextsFitWhereTheyAreShown) {
  const LanguageTable t = LoadShipped(GetParam());
  for (const auto& [id, text] : t.texts) {
    EXPECT_FALSE(text.empty()) << id;
    EXPECT_LE(Characters(text), 254u) << id;
    EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << id << ": the program adds breaks";
    EXPECT_EQ(text.find("  "), std::string::npos) << id << ": double blank";
    EXPECT_EQ(text.front() == ' ', kLeadingBlank.count(id) == 1) << id << ": [" << text << "]";
    EXPECT_EQ(text.back() == ' ', kTrailingBlank.count(id) == 1) << id << ": [" << text << "]";
  }
  for (std::uint32_t id = 1400; id <= 1403; ++id) {
    EXPECT_LE(Characters(t.texts.at(id)), static_cast<std::size_t>(kTrayTooltipMax)) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, ShippedTable, ::testing::Values("english.lang", "german.lang"));

TEST(ShippedTables, GermanIsTranslated) {
  const LanguageTable en = LoadShipped("english.lang");
  const LanguageTable de = LoadShipped("german.lang");
  // Texts that are the same in both languages on purpose: words German uses
  // as they are, units, voltages, and the language names in their own language.
  const std::set<std::uint32_t> same = {104, 111, 161, 163, 164, 191, 701, 754, 782, 801, 806, 807};
  for (const auto& [id, text] : de.texts) {
    auto e = en.texts.find(id);
    if (e == en.texts.end()) continue;  // reported by the completeness test
    EXPECT_EQ(text == e->second, same.count(id) == 1) << id << ": " << text;
  }
  // Umlauts arrive as UTF-8, not as Latin-1 bytes (the parser would report those).
  EXPECT_EQ(de.texts.at(106), "Überwachung");
  EXPECT_EQ(de.texts.at(113), "Übernehmen");
}

TEST(ShippedTables, JoinedMessagesReadAsOneText) {
  const LanguageTable en = LoadShipped("english.lang");
  auto s = [&](std::uint32_t id) { return en.texts.at(id); };
  // How the program composes a few of its messages.
  EXPECT_EQ(s(1002) + s(1009),
            "The configuration could not be read from the UPS. The UPS did not send its "
            "identification.");
  EXPECT_EQ(s(1001) + "3", "No connection to the UPS on port COM3");
  EXPECT_EQ(s(1019) + " COM3 " + s(1020), "3. Port COM3 exists and works on this computer.");
  EXPECT_EQ(s(1029) + "700 " + s(1030) + " 2000.",
            "Allowed values (in milliamperes) are from 700 to 2000.");
  EXPECT_EQ(s(1115) + " #TWL=060", "Sending command: #TWL=060");

  const LanguageTable de = LoadShipped("german.lang");
  auto g = [&](std::uint32_t id) { return de.texts.at(id); };
  EXPECT_EQ(g(1047) + " 4 " + g(1048), "Die Alarmzeit beträgt jetzt 4 Minuten.");
  EXPECT_EQ(g(1029) + "700 " + g(1030) + " 2000.",
            "Erlaubt sind Werte in Milliampere von 700 bis 2000.");
}

}  // namespace
}  // namespace mg
