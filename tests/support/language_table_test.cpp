// The table file format, the mapping from stored language names to table
// files, and loading tables from disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/linux/strings_file.h"
#include "platform/strings_table.h"

namespace mg {
namespace {

// A leading byte order mark, CRLF or LF line ends and blanks around id and text are all dropped,
// so "  101 = Hello world  " with CRLF yields exactly "Hello world". Escapes are resolved as well:
// the text of 104 becomes a, CR, b, LF, tab, c, one backslash, d. A blank at either edge survives
// only when written as \s, as in 105.
TEST(LanguageTableFormat, ReadsTextsWithSeparatorsBlanksAndEscapes) {
  const LanguageTable t = ParseLanguageTable(
      "\xEF\xBB\xBF# comment\r\n"
      "\r\n"
      "  101 = Hello world  \r\n"
      "102\tTabbed text\n"
      "103=   \n"
      "104 = a\\rb\\n\\tc\\\\d\n"
      "105 = \\sedge blanks\\s\n"
      "106 = # not a comment\n"
      "107 = Grüße, Größe\n"
      "   # indented comment\n"
      "108 = last line without newline");
  // The streamed front() runs only when the expectation fails, so it is not called on an empty
  // list.
  EXPECT_TRUE(t.problems.empty()) << t.problems.front();
  const std::map<std::uint32_t, std::string> expected = {
      {101, "Hello world"},  {102, "Tabbed text"},           {103, ""},
      {104, "a\rb\n\tc\\d"}, {105, " edge blanks "},        {106, "# not a comment"},
      {107, "Grüße, Größe"}, {108, "last line without newline"},
  };
  EXPECT_EQ(t.texts, expected);
}

TEST(LanguageTableFormat, FaultyLinesAreReportedAndTheRestIsKept) {
  const LanguageTable t = ParseLanguageTable(
      "101 = first\n"
      "no id here\n"
      "0 = zero is no id\n"
      "70000 = too large\n"
      "102 missing separator\n"
      "101 = repeated\n"
      "103 = odd \\q escape\n"
      "104 = bad \xC3 byte\n"
      "105 = trailing backslash\\\n"
      "106 = fine\n");
  const std::map<std::uint32_t, std::string> expected = {
      {101, "first"}, {103, "odd \\q escape"}, {104, "bad \xC3 byte"},
      {105, "trailing backslash\\"}, {106, "fine"},
  };
  EXPECT_EQ(t.texts, expected);
  // This has to stop the test on a mismatch, because the indexing below would otherwise run past
  // the end of the list.
  ASSERT_EQ(t.problems.size(), 8u);
  EXPECT_EQ(t.problems[0], "line 2: no id at the start of the line");
  EXPECT_EQ(t.problems[1], "line 3: id 0 is outside 1..65535");
  EXPECT_EQ(t.problems[2], "line 4: id 70000 is outside 1..65535");
  EXPECT_EQ(t.problems[3], "line 5: expected '=' or a tab after the id");
  EXPECT_EQ(t.problems[4], "line 6: id 101 repeats line 1 (the first text is kept)");
  // The last three messages are matched by a part, so further wording around it does not matter.
  EXPECT_NE(t.problems[5].find("line 7: unknown escape \\q"), std::string::npos);
  EXPECT_NE(t.problems[6].find("line 8: the text is not valid UTF-8"), std::string::npos);
  EXPECT_NE(t.problems[7].find("line 9: a backslash ends the text"), std::string::npos);
}

TEST(LanguageTableFormat, EmptyAndCommentOnlyContentHasNoTexts) {
  for (const char* content : {"", "\n\n", "# only\n# comments", "\xEF\xBB\xBF"}) {
    const LanguageTable t = ParseLanguageTable(content);
    EXPECT_TRUE(t.texts.empty()) << content;
    EXPECT_TRUE(t.problems.empty()) << content;
  }
}

TEST(LanguageTableFileName, MapsStoredNamesCaseInsensitively) {
  // The directory ends at the last slash of either kind and "lang/" goes in after it; a bare name
  // gives a relative path, and a lone leading backslash gives the root. A name that already ends
  // in .lang is kept if something stands before the extension. Whatever has no table maps to an
  // empty path.
  const struct {
    const char* path;
    const char* file;
  } cases[] = {
      {"/opt/mg\\languageENG.dll", "/opt/mg/lang/english.lang"},
      {"/opt/mg\\languageGER.dll", "/opt/mg/lang/german.lang"},
      {"/opt/mg\\LANGUAGEger.DLL", "/opt/mg/lang/german.lang"},
      {"/opt/mg/languageeng.dll", "/opt/mg/lang/english.lang"},
      {"\\languageENG.dll", "/lang/english.lang"},
      {"languageGER.dll", "lang/german.lang"},
      {"/opt/mg\\french.lang", "/opt/mg/lang/french.lang"},
      {"/opt/mg\\languageFRA.dll", ""},
      {"/opt/mg\\UPSWHATSTHISHELPENG.HLP", ""},
      {"/opt/mg\\", ""},
      {"/opt/mg\\.lang", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageTableFileName(c.path), c.file) << c.path;
}

TEST(MemoryLanguageStrings, LoadFetchFreeAndMissingTables) {
  MemoryLanguageStrings strings;
  strings.SetFile("/p/lang/english.lang", "101 = One\n");
  const LanguageModule h = strings.Load("/p\\languageENG.dll");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(strings.Text(h, 101), "One");
  // A missing id and a handle that was never given out both read as empty text, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(strings.Text(h, 102), "");
  EXPECT_EQ(strings.Text(h + 1, 101), "");
  EXPECT_EQ(strings.LoadedCount(), 1);
  strings.Free(h);
  // The second call must not lower the count again, or it would end at -1 instead of 0.
  strings.Free(h);  // twice: ignored
  strings.Free(0);
  EXPECT_EQ(strings.LoadedCount(), 0);
  EXPECT_EQ(strings.Text(h, 101), "");

  EXPECT_EQ(strings.Load("/p\\languageGER.dll"), 0u);  // no such file
  EXPECT_EQ(strings.Load("/p\\unknown.dll"), 0u);      // no table for the name
  EXPECT_EQ(strings.LoadedCount(), 0);
}

TEST(MemoryLanguageStrings, ReportsEachFaultyFileOnce) {
  MemoryLanguageStrings strings;
  strings.SetFile("/p/lang/english.lang", "101 = ok\nbroken\n");
  // The same faulty file is loaded three times, yet its one bad line is reported once.
  // TakeProblems hands the list over and empties it, so the second call finds nothing.
  for (int i = 0; i < 3; ++i) strings.Free(strings.Load("/p\\languageENG.dll"));
  const auto problems = strings.TakeProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "/p/lang/english.lang line 2: no id at the start of the line");
  EXPECT_TRUE(strings.TakeProblems().empty());
}

class FileLanguageStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate
    // directories, so one TearDown cannot delete another test's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("mg_lang_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "lang");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // next Load. Opening it also truncates the file, so a second Write replaces the first.
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / "lang" / name, std::ios::binary) << content;
  }
  std::filesystem::path dir_;
};

TEST_F(FileLanguageStringsTest, AnEditedFileIsUsedFromTheNextLoad) {
  FileLanguageStrings strings;
  const std::string path = dir_.string() + "\\languageGER.dll";
  // The failed load must not be remembered: the same path has to succeed once the file exists.
  EXPECT_EQ(strings.Load(path), 0u);  // missing file

  Write("german.lang", "101 = Eins\n");
  LanguageModule h = strings.Load(path);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(strings.Text(h, 101), "Eins");
  strings.Free(h);

  Write("german.lang", "101 = Eins, geändert\n");
  // The handle was freed before the edit, so this load has to read the disk again; a table cached
  // under its path would still answer "Eins".
  h = strings.Load(path);
  EXPECT_EQ(strings.Text(h, 101), "Eins, geändert");
  strings.Free(h);
}

TEST_F(FileLanguageStringsTest, TruncatedFileKeepsItsCompleteLines) {
  // The last line needs no newline to count, so a text cut off in the middle is indistinguishable
  // from a complete one and is kept.
  Write("english.lang", "101 = Complete\n102 = Cut off in the midd");
  FileLanguageStrings strings;
  const LanguageModule h = strings.Load(dir_.string() + "\\languageENG.dll");
  EXPECT_EQ(strings.Text(h, 101), "Complete");
  EXPECT_EQ(strings.Text(h, 102), "Cut off in the midd");
  strings.Free(h);
}

TEST_F(FileLanguageStringsTest, DirectoryInPlaceOfTheFileIsNoTable) {
  // Linux lets a directory be opened for reading and fails only at the read, so checking the open
  // alone would take this for an empty table.
  std::filesystem::create_directories(dir_ / "lang" / "english.lang");
  FileLanguageStrings strings;
  EXPECT_EQ(strings.Load(dir_.string() + "\\languageENG.dll"), 0u);
}

}  // namespace
}  // namespace mg
