// The history as CSV: RFC 4180 quoting, the header, local times with their
// offset, UTF-8 as stored; and the whole-file write that leaves nothing
// half-written behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/history_csv.h"
#include "shell/history_test_support.h"

namespace mg::test {
namespace {

// Compares the text from CsvField and HistoryCsv with literal strings, so quotes, line ends and
// offsets must match exactly. The later tests call WriteWholeFile on real files in a TestFolder
// and then look at the disk as well as at the returned bool and the error text.
TEST(HistoryCsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"\"", "\"\"\"\""},
      {"Netzspannung wieder da – 230 V", "Netzspannung wieder da – 230 V"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
}

TEST(HistoryCsvTest, HeaderThenOneLinePerEventOldestFirst) {
  ScopedTimeZone zone;
  // The third moment, in July, is earlier than the two in December and still comes last in the
  // output: HistoryCsv writes the events in the order given and does not sort them.
  const std::vector<HistoryEvent> events = {
      {kWinterMidnightUtc, "mains-failed", ""},
      {kWinterMidnightUtc + 61500, "battery-status", "charge 80 %, \"low\""},
      {kSummerMidnightUtc, "program-run", "/usr/local/bin/save-work\nexit 0"},
  };
  EXPECT_EQ(HistoryCsv(events),
            "time,event,detail\r\n"
            "2026-12-17T01:00:00.000+01:00,mains-failed,\r\n"
            "2026-12-17T01:01:01.500+01:00,battery-status,\"charge 80 %, \"\"low\"\"\"\r\n"
            "2026-07-01T02:00:00.000+02:00,program-run,\"/usr/local/bin/save-work\nexit 0\"\r\n");
  EXPECT_EQ(HistoryCsv({}), "time,event,detail\r\n");
}

class WholeFileTest : public ::testing::Test {
 protected:
  TestFolder folder;
  // Bound to the path inside folder, so folder must stay declared above it: members are built in
  // order of declaration.
  const std::filesystem::path& dir = folder.Path();
};

TEST_F(WholeFileTest, ReplacesTheFileAndLeavesNoPartBehind) {
  const auto path = dir / "events.csv";
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the call. Being longer than "new", it would leave a tail if the file were overwritten without
  // being cut.
  std::ofstream(path) << "old content that is longer than the new";
  std::string error = "untouched";
  ASSERT_TRUE(WriteWholeFile(path.string(), "new", &error));
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(std::filesystem::exists(dir / "events.csv.part"));
}

TEST_F(WholeFileTest, FailureGivesTheReasonAndLeavesWhatWasThere) {
  // A folder that does not exist; a name taken by a folder.
  std::string error;
  EXPECT_FALSE(WriteWholeFile((dir / "missing" / "events.csv").string(), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  std::filesystem::create_directories(dir / "taken");
  // A file inside makes the folder non-empty, and its text shows afterwards that the failed write
  // did not touch it.
  std::ofstream(dir / "taken" / "inside") << "kept";
  error.clear();
  EXPECT_FALSE(WriteWholeFile((dir / "taken").string(), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadAll(dir / "taken" / "inside"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "taken.part"));
  EXPECT_FALSE(WriteWholeFile((dir / "taken").string(), "x", nullptr));  // no reason wanted
}

}  // namespace
}  // namespace mg::test
