/*
 * Runs IniProfile against real files in a scratch directory that is new for each test. Put
 * replaces the whole file and Content returns its raw bytes, so the write tests compare exact
 * bytes instead of relying on the reader. Tables hold the rules: one maps file contents to the
 * value read, another maps contents to the bytes expected after a write, and a third lists writes
 * that must fail. The remaining tests cover number parsing, line numbers, symbolic links and very
 * large or binary input.
 */
#include "platform/linux/ini_profile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace mg {
namespace {

using namespace std::string_literals;

class IniProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mg-ini-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/test.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The temporary stream truncates the file and is closed at the end of the statement, so the
  // content is complete before the next call reads it.
  void Put(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  std::string Content() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Counts each directory entry, test.ini included, so 1 means that nothing else was left beside
  // it.
  size_t FilesInDir() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  IniProfile ini_;
  std::string dir_, path_;
};

TEST_F(IniProfileTest, ReadFollowsProfileSemantics) {
  struct Case {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"plain", "[BATTERY]\nNrOfEntries=3\n", "BATTERY", "NrOfEntries", "3"},
      {"any case", "[Battery]\nnrofentries=3\n", "BATTERY", "NROFENTRIES", "3"},
      {"blanks", "  [ UPS ]  \n  TWL  =  12 kg  \n", "UPS", "TWL", "12 kg"},
      {"quotes", "[UPS]\na=\"quoted text\"\nb='x'\nc=\"half\n", "UPS", "a", "quoted text"},
      {"single quotes", "[UPS]\nb='x'\n", "UPS", "b", "x"},
      {"unpaired quote", "[UPS]\nc=\"half\n", "UPS", "c", "\"half"},
      {"equals in value", "[UPS]\nk=a=b\n", "UPS", "k", "a=b"},
      {"empty value", "[UPS]\nk=\n", "UPS", "k", ""},
      {"first key wins", "[UPS]\nk=1\nk=2\n", "UPS", "k", "1"},
      {"first section wins", "[UPS]\nx=1\n[UPS]\nk=2\n", "UPS", "k", "dflt"},
      {"other section", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "2"},
      {"comment", "[UPS]\n;k=1\n", "UPS", "k", "dflt"},
      {"key before any section", "k=1\n[UPS]\n", "UPS", "k", "dflt"},
      {"missing section", "[A]\nk=1\n", "B", "k", "dflt"},
      {"CRLF", "[UPS]\r\nk=v\r\n", "UPS", "k", "v"},
      {"no final newline", "[UPS]\nk=v", "UPS", "k", "v"},
      {"byte order mark", "\xEF\xBB\xBF[UPS]\nk=v\n", "UPS", "k", "v"},
      {"latin-1 bytes", "[UPS]\nk=\xE4\xFC\n", "UPS", "k", "\xE4\xFC"},
      {"cut to 254", "[UPS]\nk=" + std::string(300, 'z') + "\n", "UPS", "k",
       std::string(254, 'z')},
  };
  // All cases reuse one path and one IniProfile, so a result kept from the previous content would
  // fail the next case.
  for (const auto& c : cases) {
    Put(c.content);
    EXPECT_EQ(ini_.GetString(path_, c.section, c.key, "dflt"), c.expected) << c.what;
  }
  // The default is trimmed too: its two trailing blanks are gone from the result.
  EXPECT_EQ(ini_.GetString(dir_ + "/none.ini", "UPS", "k", "dflt  "), "dflt");
  EXPECT_EQ(ini_.GetString(dir_, "UPS", "k", "dflt"), "dflt");  // a directory
  Put("[UPS]\nk=abcdef\n");
  // The last argument caps the length, here 3 of 6 characters. Without it the cap is 254, as the
  // 300-character case above shows.
  EXPECT_EQ(ini_.GetString(path_, "UPS", "k", "", 3), "abc");
}

TEST_F(IniProfileTest, GetIntReadsTheLeadingNumber) {
  // The default 7 comes back only for a missing key or file. A value that is present but has no
  // leading number gives 0, and one too large for an int stops at INT_MAX instead of wrapping.
  Put("[UPS]\na=12.7\nb=-5\nc=x\nd= 42kg\ne=99999999999\n");
  EXPECT_EQ(ini_.GetInt(path_, "UPS", "a", 7), 12);
  EXPECT_EQ(ini_.GetInt(path_, "UPS", "b", 7), -5);
  EXPECT_EQ(ini_.GetInt(path_, "UPS", "c", 7), 0);
  EXPECT_EQ(ini_.GetInt(path_, "UPS", "d", 7), 42);
  EXPECT_EQ(ini_.GetInt(path_, "UPS", "e", 7), INT_MAX);
  EXPECT_EQ(ini_.GetInt(path_, "UPS", "missing", 7), 7);
  EXPECT_EQ(ini_.GetInt(dir_ + "/none.ini", "UPS", "a", 7), 7);
}

// The line a value is read from, as a message about the file names it:
// counted from 1 over every line (comments, blanks, a byte order mark's
// line included), the first match as GetString takes it, 0 when absent.
TEST_F(IniProfileTest, LineOfNamesTheLineTheValueIsReadFrom) {
  Put("\xEF\xBB\xBF; settings\r\n\r\n[Other]\r\nk=0\r\n[UPS]\r\nx=1\r\n  K = 2\r\nk=3\r\n");
  EXPECT_EQ(ini_.LineOf(path_, "UPS", "k"), 7);
  EXPECT_EQ(ini_.LineOf(path_, "ups", "X"), 6);
  EXPECT_EQ(ini_.LineOf(path_, "UPS", "missing"), 0);
  EXPECT_EQ(ini_.LineOf(path_, "None", "k"), 0);
  EXPECT_EQ(ini_.LineOf(dir_ + "/none.ini", "UPS", "k"), 0);
}

TEST_F(IniProfileTest, WriteChangesOneLineAndKeepsTheRest) {
  // A replaced line takes the caller's spelling of the key (TWL = 1 becomes twl=V), while the
  // section header keeps its own. A new key goes after the section's last entry, ahead of the
  // blank lines that separate it from the next section. The junk case needs the s suffix, since a
  // plain literal would end at its NUL byte.
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    std::string after;
  } cases[] = {
      {"replace in place", "; saved\n[UPS]\nTWL = 1\nSDT=2\n[X]\nTWL=9\n", "ups", "twl",
       "; saved\n[UPS]\ntwl=V\nSDT=2\n[X]\nTWL=9\n"},
      {"add to section", "[UPS]\nA=1\n\n[X]\nB=2\n", "UPS", "New",
       "[UPS]\nA=1\nNew=V\n\n[X]\nB=2\n"},
      {"add to empty section", "[UPS]\n[X]\n", "UPS", "k", "[UPS]\nk=V\n[X]\n"},
      {"new section", "[A]\nx=1\n", "UPS", "k", "[A]\nx=1\n[UPS]\nk=V\n"},
      {"no final newline", "[UPS]\nk=1", "UPS", "j", "[UPS]\nk=1\nj=V\n"},
      {"CRLF kept", "[UPS]\r\nk=1\r\n", "UPS", "k", "[UPS]\r\nk=V\r\n"},
      {"CRLF for new lines", "[A]\r\nx=1\r\n", "UPS", "k", "[A]\r\nx=1\r\n[UPS]\r\nk=V\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[UPS]\nk=1\n", "UPS", "k", "\xEF\xBB\xBF[UPS]\nk=V\n"},
      {"junk kept", "\x01\xFF\0junk\n[UPS]\nk=1\n"s, "UPS", "k", "\x01\xFF\0junk\n[UPS]\nk=V\n"s},
  };
  for (const auto& c : cases) {
    Put(c.before);
    ASSERT_TRUE(ini_.WriteString(path_, c.section, c.key, "V")) << c.what;
    EXPECT_EQ(Content(), c.after) << c.what;
    EXPECT_EQ(FilesInDir(), 1u) << c.what << ": temporary file left behind";
  }
}

TEST_F(IniProfileTest, WriteCreatesTheFileAndReadsBack) {
  ASSERT_TRUE(ini_.WriteString(path_, "UPS", "IDENTIFIER", "UPS_Configuration_File"));
  // The second write must find the section that the first one created and append to it, not start
  // another [UPS].
  ASSERT_TRUE(ini_.WriteString(path_, "UPS", "TWL", "12"));
  EXPECT_EQ(Content(), "[UPS]\nIDENTIFIER=UPS_Configuration_File\nTWL=12\n");
  EXPECT_TRUE(ini_.FileExists(path_));
  EXPECT_FALSE(ini_.FileExists(dir_));
  EXPECT_FALSE(ini_.FileExists(dir_ + "/none.ini"));
}

TEST_F(IniProfileTest, WritesThatWouldCorruptTheFileAreRefused) {
  Put("[UPS]\nk=1\n");
  const struct {
    const char* section;
    const char* key;
    std::string value;
  } refused[] = {
      {"UPS", "k", "1\n[Other]"}, {"UPS", "k", "a\rb"},  {"UPS", "k", "a\0b"s},
      {"UP]S", "k", "v"},         {"UPS", "a=b", "v"},   {"UPS", "  ", "v"},
      {"UPS\n", "k", "v"},
      // Would read back as a section line, a comment, or not at all.
      {"UPS", "[", ""},           {"UPS", "[Other]", "v"}, {"UPS", ";k", "v"},
      {" UPS", "k", "v"},         {"UPS", "k ", "v"},
  };
  for (const auto& r : refused) EXPECT_FALSE(ini_.WriteString(path_, r.section, r.key, r.value));
  // One comparison after the loop is enough: a refused write that still touched the file would
  // show up here.
  EXPECT_EQ(Content(), "[UPS]\nk=1\n");
  EXPECT_FALSE(ini_.WriteString(dir_ + "/missing/dir.ini", "UPS", "k", "v"));
  EXPECT_FALSE(ini_.WriteString(dir_, "UPS", "k", "v"));  // a directory
}

TEST_F(IniProfileTest, WriteThroughALinkChangesTheTarget) {
  Put("[UPS]\nk=1\n");
  const std::string link = dir_ + "/link.ini";
  std::filesystem::create_symlink(path_, link);
  // Replacing the link's own name with a new file would leave a regular file there and the target
  // unchanged. The two checks below rule out both.
  ASSERT_TRUE(ini_.WriteString(link, "UPS", "k", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Content(), "[UPS]\nk=2\n");
}

TEST_F(IniProfileTest, BinaryJunkAndHugeLinesDoNotBreakTheReader) {
  std::string junk;
  // 131 is odd, so each run of 256 steps yields every byte value once, including NUL, line breaks
  // and brackets.
  for (int i = 0; i < 70000; ++i) junk.push_back(static_cast<char>((i * 131) % 256));
  const std::string longLine = "k=" + std::string(100000, 'L');
  // The newline after the junk puts [UPS] at the start of a line of its own, whatever the last
  // junk byte is.
  Put(junk + "\n[UPS]\n" + longLine + "\nafter=ok\n[" + std::string(100000, 'S') + "]\n");
  EXPECT_EQ(ini_.GetString(path_, "UPS", "after", "d"), "ok");
  EXPECT_EQ(ini_.GetString(path_, "UPS", "k", "d"), std::string(254, 'L'));
  EXPECT_EQ(ini_.GetString(path_, "UPS", "k", "d", 100000), std::string(100000, 'L'));
  // This section exists but is the last line and has no keys, so the default is returned.
  EXPECT_EQ(ini_.GetString(path_, std::string(100000, 'S'), "k", "d"), "d");
  EXPECT_EQ(ini_.GetInt(path_, "UPS", "k", 3), 0);
  ASSERT_TRUE(ini_.WriteString(path_, "UPS", "after", "changed"));
  EXPECT_EQ(ini_.GetString(path_, "UPS", "after", "d"), "changed");
  // The write rebuilt a file that starts with 70000 arbitrary bytes, and these must come through
  // unchanged.
  EXPECT_EQ(Content().substr(0, junk.size()), junk);
}

}  // namespace
}  // namespace mg
