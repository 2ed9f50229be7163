// Every command through the loopback line: the reply's exact byte count and
// the fields the program reads from it.
#include <gtest/gtest.h>

#include <vector>

#include "sim/lib/ups_replies.h"
#include "sim_fixture.h"

namespace mg::sim::test {
namespace {

// One number expected in a reply. Field finds the keyword, skips to the third character after its
// end and reads width characters from there.
struct FieldCheck {
  const char* keyword;
  size_t width;
  int value;
};

struct ReplyCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters GoogleTest allows there.
  const char* name;
  const char* firmware;
  bool bootLoader;
  const char* command;
  // Serves both as the count Exchange waits for and as the exact size the reply must have.
  int bytes;
  std::vector<FieldCheck> fields;
  // Null when the reply has no text to look for.
  const char* mustContain;
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, HaveTheirByteCountAndFields) {
  const ReplyCase& c = GetParam();
  UpsConfig cfg;
  cfg.firmware = c.firmware;
  cfg.bootLoader = c.bootLoader;
  Line line(cfg);
  // Exchange returns an empty string if fewer bytes arrive in time, and otherwise everything
  // received so far, so the size check catches replies that are too short or too long. Bytes that
  // trail in later are caught by Drain.
  const std::string reply = line.Exchange(c.command, c.bytes);
  ASSERT_EQ(static_cast<int>(reply.size()), c.bytes) << c.command;
  EXPECT_EQ(line.Drain(2000), "") << "nothing may follow the reply";
  for (const FieldCheck& f : c.fields)
    EXPECT_EQ(Field(reply, f.keyword, f.width), f.value) << c.command << " " << f.keyword;
  if (c.mustContain) {
    EXPECT_TRUE(Contains(reply, c.mustContain)) << reply;
  }
}

// Shared by the two "#" cases, because the old read must give the same fields on 01.50 and 02.07.
const std::vector<FieldCheck> kFirstBlock = {
    {"TWL", 5, 10}, {"SDT", 5, 300}, {"LCS", 5, 282}, {"POT", 5, 120}};

// The cases step through the firmware versions: 01.50 knows "#" but not "#READ", 02.00 adds
// "#READ" and "#BCR?", and 02.07 adds "#RHDM" and settings such as CCD. A command the version does
// not know gets a 10-byte error instead of its usual length.
INSTANTIATE_TEST_SUITE_P(
    Sim, Replies,
    ::testing::Values(
        ReplyCase{"OldRead", "01.50", false, "#", 58, kFirstBlock, nullptr},
        ReplyCase{"OldReadOnNewFirmware", "02.07", false, "#", 58, kFirstBlock, nullptr},
        ReplyCase{"Read", "02.00", false, "#READ", 116,
                  {{"TWL", 5, 10}, {"SDT", 5, 300}, {"LCS", 5, 282}, {"POT", 5, 120},
                   {"PFL", 5, 180}, {"CTL", 5, 0}, {"CTH", 5, 45}, {"TMP", 5, 25},
                   {"AGE", 5, 48}},
                  nullptr},
        ReplyCase{"ExtendedRead", "02.07", false, "#RHDM", 80,
                  {{"DIT", 5, 1}, {"LTL", 5, 1}, {"CCD", 5, 10000}, {"RCL", 5, 1000},
                   {"RCH", 5, 1000}, {"RBS", 5, 0}},
                  nullptr},
        ReplyCase{"Battery", "02.00", false, "#BCR?", 42,
                  {{"STAT", 2, 0}, {"CMIN", 3, 10}, {"CMAX", 3, 95}}, nullptr},
        ReplyCase{"Setting", "02.07", false, "#TWL=060", 26, {}, "accepted"},
        ReplyCase{"Reset", "02.07", false, "#RBS=OFF", 26, {}, "accepted"},
        ReplyCase{"ReadUnknownBefore0200", "01.50", false, "#READ", 10, {}, "err02"},
        ReplyCase{"SecondBlockUnknownBefore0207", "02.00", false, "#RHDM", 10, {}, "err02"},
        ReplyCase{"SettingUnknownBefore0207", "02.00", false, "#CCD=0012", 10, {}, "err02"},
        ReplyCase{"NormalIdentityInBootLoader", "02.07", true, "@swrd", 10, {}, "err000"},
        ReplyCase{"UnknownCommand", "02.07", false, "#XYZ", 10, {}, "err02"}),
    [](const auto& info) { return std::string(info.param.name); });

// The identity as the program reads it: "V:", the version 2 characters
// after the V, the date 8 after it, the type word anywhere.
TEST(Identity, CarriesTypeWordVersionAndDateWhereTheReaderLooks) {
  struct Case {
    bool boot;
    const char* firmware;
    const char* command;
    const char* type;
  };
  for (const Case& c : {Case{false, "02.07", "@swrd", "USV"}, Case{true, "02.00", "@vubp#", "UPG"},
                        Case{false, "01.50", "@swrd", "USV"}}) {
    UpsConfig cfg;
    cfg.firmware = c.firmware;
    cfg.bootLoader = c.boot;
    cfg.date = "01.02.25";
    Line line(cfg);
    const std::string t = line.Exchange(c.command, kIdentityReplyBytes);
    ASSERT_EQ(t.size(), 39u) << c.command;
    const size_t v = t.find("V:");
    ASSERT_NE(v, std::string::npos);
    // With V at position v, the colon is at v + 1, the five version characters at v + 2 to v + 6,
    // one separator at v + 7, and the date from v + 8.
    EXPECT_EQ(t.substr(v + 2, 5), c.firmware);
    EXPECT_EQ(t.substr(v + 8, 8), "01.02.25");
    EXPECT_TRUE(Contains(t, c.type)) << t;
    // The other mode's word must be absent, since the type word is searched for anywhere in the
    // text.
    EXPECT_FALSE(Contains(t, c.boot ? "USV" : "UPG")) << t;
  }
}

// The probe reads 2 bytes within 100 ms, then (no error text yet) 8 more
// within 1000 ms: the error text must be whole in the second read.
TEST(Probe, AnswersInTwoPartsSoBothReadsAreExercised) {
  for (bool boot : {false, true}) {
    UpsConfig cfg;
    cfg.bootLoader = boot;
    Line line(cfg);
    line.Send("@#");
    // Wait fails once its elapsed time reaches the limit, even if the bytes are there by then. In
    // 5 ms passes the first two bytes must therefore be waiting by 95 ms.
    ASSERT_TRUE(line.Wait(2, 100));
    // ReadAll empties the buffer, so the next Wait counts eight new bytes.
    const std::string first = line.link.ReadAll();
    EXPECT_FALSE(Contains(first, "err0")) << "first read: " << first;
    ASSERT_TRUE(line.Wait(8, 1000));
    const std::string second = line.link.ReadAll();
    EXPECT_TRUE(Contains(second, boot ? "err000" : "err02")) << second;
    if (!boot) {
      EXPECT_FALSE(Contains(second, "err000"));
    }
  }
}

TEST(Layouts, EveryFieldFitsItsReplyAndNoKeywordIsFoundEarlier) {
  auto values = DefaultValues();
  for (auto* layout : {&OldReadLayout(), &ReadLayout(), &ExtendedReadLayout(), &BatteryLayout()}) {
    const std::string r = BuildKeywordReply(*layout, values);
    ASSERT_EQ(static_cast<int>(r.size()), layout->length);
    EXPECT_EQ(r.substr(r.size() - 2), "\r\n");
    for (const FieldSpec& f : layout->fields) {
      // Field takes the first occurrence, so a keyword that also appeared earlier in the reply
      // would make it read the wrong characters. Both find and column count from 0.
      EXPECT_EQ(r.find(f.keyword), static_cast<size_t>(f.column)) << f.keyword;
      EXPECT_EQ(Field(r, f.keyword, static_cast<size_t>(f.width)), values[f.keyword]) << f.keyword;
    }
  }
}

// The sign uses one of the width's characters, so -5 in width 5 has four digits. Values that do
// not fit are held at the nearest limit, which for width 5 is 99999 or -9999, because a longer
// text would shift the columns after it.
TEST(Layouts, NegativeAndOversizedValuesKeepTheirFieldWidth) {
  EXPECT_EQ(FormatFieldValue(-5, 5), "-0005");
  EXPECT_EQ(FormatFieldValue(10000, 5), "10000");
  EXPECT_EQ(FormatFieldValue(123456, 5), "99999");
  EXPECT_EQ(FormatFieldValue(-123456, 5), "-9999");
  EXPECT_EQ(FormatFieldValue(1, 2), "01");
}

}  // namespace
}  // namespace mg::sim::test
