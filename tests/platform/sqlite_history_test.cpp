/*
 * Checks SqliteHistory against a real database file in a temporary directory, the same
 * registry.sqlite that SqliteRegistry uses. Events go in through Append, which also has to keep
 * the store within its row and age limits, and come back through Read in time order. Names
 * condenses the rows to short strings so that order and content compare in one step. The last
 * cases cover a store that does not exist yet and one that is damaged, where repair is left to the
 * registry.
 */
#include "platform/linux/sqlite_history.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/linux/sqlite_registry.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDay = 24LL * 3600 * 1000;
constexpr std::int64_t kT0 = 1'800'000'000'000;  // some Unix time in ms

class SqliteHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg-hist-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Turns a row into "event:detail", or just "event" when the detail is empty. It checks Read with
  // EXPECT_TRUE because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one.
  static std::vector<std::string> Names(EventHistory& h, std::int64_t since = 0) {
    std::vector<HistoryEvent> rows;
    std::string error;
    EXPECT_TRUE(h.Read(since, &rows, &error)) << error;
    std::vector<std::string> names;
    for (const HistoryEvent& e : rows) names.push_back(e.event + (e.detail.empty() ? "" : ":" + e.detail));
    return names;
  }

  std::string root_;
};

TEST_F(SqliteHistoryTest, ReadsOldestFirstFromTheGivenTimeBesideTheSettings) {
  SqliteRegistry registry(root_);
  ASSERT_EQ(registry.CreateKey(kHkeyLocalMachine, "K"), kRegOk);
  SqliteHistory history(root_);
  std::string error;
  // Appended out of time order (two processes) and twice at one time.
  for (const HistoryEvent& e : {HistoryEvent{kT0 + 20, "mains-returned", ""},
                                HistoryEvent{kT0, "mains-failed", "a \"quoted\" detail"},
                                HistoryEvent{kT0 + 10, "critical-began", ""},
                                HistoryEvent{kT0 + 10, "countdown-started", "3 min"}})
    ASSERT_TRUE(history.Append(e, &error)) << error;
  // Rows come back by time, not by insertion. The two at kT0 + 10 keep the order in which they
  // were appended.
  EXPECT_EQ(Names(history), (std::vector<std::string>{"mains-failed:a \"quoted\" detail", "critical-began",
                                                      "countdown-started:3 min", "mains-returned"}));
  // The start time is inclusive: the rows at exactly kT0 + 10 stay and the one at kT0 drops out.
  EXPECT_EQ(Names(history, kT0 + 10), (std::vector<std::string>{"critical-began", "countdown-started:3 min",
                                                                 "mains-returned"}));
  // The settings are untouched, and a new connection reads the same rows.
  EXPECT_EQ(registry.OpenKey(kHkeyLocalMachine, "K"), kRegOk);
  SqliteHistory again(root_);
  EXPECT_EQ(Names(again).size(), 4u);
}

TEST_F(SqliteHistoryTest, KeepsTheNewestRowsAndNothingOlderThanTheDays) {
  SqliteHistory history(root_, /*maxRows=*/3, /*maxDays=*/2);
  std::string error;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(history.Append({kT0 + i, "connected", std::to_string(i)}, &error)) << error;
  // Five rows against a limit of 3 lose the two oldest, details 0 and 1.
  EXPECT_EQ(Names(history), (std::vector<std::string>{"connected:2", "connected:3", "connected:4"}));
  // Two days and a moment later the old rows are out, the new one is in.
  ASSERT_TRUE(history.Append({kT0 + 4 + 2 * kDay + 1, "connection-lost", ""}, &error)) << error;
  // The new row is two days and 1 ms after the last old one at kT0 + 4, so the age limit removes
  // them all. The row limit alone would have kept details 3 and 4.
  EXPECT_EQ(Names(history), (std::vector<std::string>{"connection-lost"}));
}

TEST_F(SqliteHistoryTest, TheDocumentedBoundHoldsForManyRows) {
  SqliteHistory history(root_);
  std::string error;
  // This append creates the file and the events table that the raw SQL below inserts into.
  ASSERT_TRUE(history.Append({kT0, "connected", ""}, &error)) << error;
  {
    // Many rows in one transaction of another connection, then one append.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ + "/registry.sqlite").c_str(), &db), SQLITE_OK);
    // The recursive query yields 1 to 10000, so the rows span ten seconds and the age limit plays
    // no part. Plain SQL also bypasses whatever trimming Append does.
    const std::string fill =
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
        " INSERT INTO events(time, event, detail) SELECT " + std::to_string(kT0) +
        " + i, 'mains-failed', '' FROM n; COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_TRUE(history.Append({kT0 + 20000, "mains-returned", ""}, &error)) << error;
  const std::vector<std::string> names = Names(history);
  // Of 1 + 10000 + 1 rows the newest kHistoryMaxRows remain after a single append. The front is
  // "mains-failed", so the first "connected" row was trimmed.
  ASSERT_EQ(names.size(), kHistoryMaxRows);
  EXPECT_EQ(names.front(), "mains-failed");
  EXPECT_EQ(names.back(), "mains-returned");
}

TEST_F(SqliteHistoryTest, TwoConnectionsAppendToOneHistory) {
  SqliteHistory a(root_);
  SqliteHistory b(root_);
  std::string error;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(a.Append({kT0 + 2 * i, "mains-failed", ""}, &error)) << error;
    ASSERT_TRUE(b.Append({kT0 + 2 * i + 1, "mains-returned", ""}, &error)) << error;
  }
  const std::vector<std::string> names = Names(a);
  ASSERT_EQ(names.size(), 40u);
  // The first connection wrote the even time offsets and the second the odd ones, so the names
  // must alternate by index.
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(names[i], i % 2 == 0 ? "mains-failed" : "mains-returned") << i;
}

TEST_F(SqliteHistoryTest, AStoreNotThereYetIsAnEmptyHistoryAndIsNotCreatedByReading) {
  SqliteHistory history(root_);
  EXPECT_TRUE(Names(history).empty());
  EXPECT_FALSE(fs::exists(root_ + "/registry.sqlite"));
}

TEST_F(SqliteHistoryTest, ADamagedStoreIsAnErrorNamingItAndIsLeftAsItWas) {
  const std::string path = root_ + "/registry.sqlite";
  const std::string garbage(4096, 'x');
  std::ofstream(path, std::ios::binary) << garbage;
  SqliteHistory history(root_);
  // The list starts with a row in it to show that a failing Read empties the caller's output.
  std::vector<HistoryEvent> rows{{1, "x", ""}};
  std::string error;
  EXPECT_FALSE(history.Read(0, &rows, &error));
  EXPECT_TRUE(rows.empty());
  EXPECT_NE(error.find(path), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(history.Append({kT0, "connected", ""}, &error));
  EXPECT_NE(error.find("cannot be"), std::string::npos) << error;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  // Once the registry has moved the damaged file aside, appends work again.
  SqliteRegistry registry(root_);
  EXPECT_NE(registry.TakeStartupReport(), "");
  error.clear();
  // The same history object that failed above must recover here, so an earlier failure may not
  // stick to it.
  EXPECT_TRUE(history.Append({kT0, "connected", ""}, &error)) << error;
  EXPECT_EQ(Names(history), (std::vector<std::string>{"connected"}));
}

}  // namespace
}  // namespace mg
