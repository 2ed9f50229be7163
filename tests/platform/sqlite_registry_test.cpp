/*
 * Exercises SqliteRegistry, a registry of hives, keys and typed values kept in registry.sqlite
 * under a machine root, with a fresh temporary root for each test. Opening the store does much of
 * the work: it creates the directory and file, narrows their modes, and moves a damaged file
 * aside. What happened then is read once through TakeStartupReport, while later calls answer with
 * registry status codes. Several tests open a second object, or fork, on the same root to see what
 * other users of the file would see.
 */
#include "platform/linux/sqlite_registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

namespace mg {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::uint32_t kLm = kHkeyLocalMachine;
constexpr const char* kKey = "SOFTWARE\\Vendor\\Drivers\\UPS\\Configuration";

class SqliteRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mg-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Db() const { return root_ + "/registry.sqlite"; }
  // Lists the databases that were moved aside. rfind with position 0 serves as a starts-with test,
  // and names containing "-wal" are skipped so that one damaged store counts once.
  std::vector<fs::path> CorruptFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path().filename().string().rfind("registry.sqlite.corrupt-", 0) == 0 &&
          e.path().filename().string().find("-wal") == std::string::npos)
        out.push_back(e.path());
    return out;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::string Query(RegistryBackend& r, std::string_view path, std::string_view name) {
    RegValue v;
    return r.QueryValue(kLm, path, name, &v) == kRegOk ? v.data : "<none>";
  }

  std::string root_;
};

TEST_F(SqliteRegistryTest, KeysAndValuesIgnoreLetterCaseAndSurviveReopening) {
  {
    SqliteRegistry reg(root_);
    EXPECT_EQ(reg.TakeStartupReport(), "");
    EXPECT_EQ(reg.OpenKey(kLm, kKey), kRegNotFound);
    // SetValue does not create a missing key; CreateKey has to come first.
    EXPECT_EQ(reg.SetValue(kLm, kKey, "x", {kRegSz, "1"}), kRegNotFound);
    ASSERT_EQ(reg.CreateKey(kLm, kKey), kRegOk);
    EXPECT_EQ(reg.CreateKey(kLm, kKey), kRegOk);
    EXPECT_EQ(reg.OpenKey(kLm, "software\\VENDOR"), kRegOk);  // parents exist, empty
    // Leading, doubled and trailing backslashes do not change which key is meant.
    EXPECT_EQ(reg.OpenKey(kLm, "\\Software\\\\Vendor\\"), kRegOk);
    // The empty path names the hive itself, which exists without being created.
    EXPECT_EQ(reg.OpenKey(kLm, ""), kRegOk);
    EXPECT_EQ(reg.OpenKey(kHkeyCurrentUser, kKey), kRegNotFound);  // hives are separate
    EXPECT_EQ(reg.OpenKey(0x1234, kKey), kRegInvalidParam);

    // The s suffix keeps the embedded NUL, so five bytes are stored. A plain literal would end at
    // the NUL and lose it.
    ASSERT_EQ(reg.SetValue(kLm, kKey, "ComPort", {kRegSz, "COM2\0"s}), kRegOk);
    ASSERT_EQ(reg.SetValue(kLm, kKey, "blob", {kRegBinary, "\0\x80\xff\0"s}), kRegOk);
    ASSERT_EQ(reg.SetValue(kLm, kKey, "empty", {kRegBinary, ""}), kRegOk);
    // Quotes, SQL text, a backslash and a byte outside ASCII must pass through as data and still
    // match later in another letter case.
    ASSERT_EQ(reg.SetValue(kLm, kKey, "odd 'name'; DROP--\\\xe4", {kRegSz, "x"}), kRegOk);
    ASSERT_EQ(reg.SetValue(kLm, kKey, "COMPORT", {kRegSz, "COM3\0"s}), kRegOk);  // same value
    EXPECT_EQ(reg.Flush(kLm, kKey), kRegOk);
  }
  SqliteRegistry reg(root_);
  EXPECT_EQ(Query(reg, "SOFTWARE\\vendor\\drivers\\ups\\configuration", "comport"), "COM3\0"s);
  EXPECT_EQ(Query(reg, kKey, "BLOB"), "\0\x80\xff\0"s);
  EXPECT_EQ(Query(reg, kKey, "empty"), "");
  EXPECT_EQ(Query(reg, kKey, "odd 'NAME'; drop--\\\xe4"), "x");
  EXPECT_EQ(Query(reg, kKey, "missing"), "<none>");
  // The value is filled beforehand to show that a failed query leaves the caller's output alone.
  RegValue v{kRegDword, "untouched"};
  EXPECT_EQ(reg.QueryValue(kLm, kKey, "missing", &v), kRegNotFound);
  EXPECT_EQ(v.data, "untouched");
  ASSERT_EQ(reg.QueryValue(kLm, kKey, "blob", &v), kRegOk);
  EXPECT_EQ(v.type, kRegBinary);
}

TEST_F(SqliteRegistryTest, BatchesLandWholeOrNotAtAll) {
  SqliteRegistry reg(root_);
  SqliteRegistry other(root_);  // another user of the same file
  ASSERT_EQ(reg.CreateKey(kLm, kKey), kRegOk);

  ASSERT_EQ(reg.BeginBatch(), kRegOk);
  ASSERT_EQ(reg.SetValue(kLm, kKey, "a", {kRegSz, "1"}), kRegOk);
  ASSERT_EQ(reg.BeginBatch(), kRegOk);  // nested: counted only
  ASSERT_EQ(reg.CreateKey(kLm, "SOFTWARE\\New"), kRegOk);
  ASSERT_EQ(reg.Flush(kLm, kKey), kRegOk);  // deferred to the commit
  ASSERT_EQ(reg.CommitBatch(), kRegOk);
  // The depth went from 1 to 2 and back to 1, so the inner commit has written nothing that another
  // connection can see.
  EXPECT_EQ(Query(other, kKey, "a"), "<none>");  // not before the outermost commit
  ASSERT_EQ(reg.CommitBatch(), kRegOk);
  EXPECT_EQ(Query(other, kKey, "a"), "1");
  EXPECT_EQ(other.OpenKey(kLm, "SOFTWARE\\New"), kRegOk);
  // With the depth back at 0 there is no batch to commit, and the call is refused.
  EXPECT_EQ(reg.CommitBatch(), kRegInvalidParam);

  ASSERT_EQ(reg.BeginBatch(), kRegOk);
  ASSERT_EQ(reg.SetValue(kLm, kKey, "a", {kRegSz, "2"}), kRegOk);
  ASSERT_EQ(reg.CreateKey(kLm, "SOFTWARE\\Gone"), kRegOk);
  reg.RollbackBatch();
  EXPECT_EQ(Query(reg, kKey, "a"), "1");
  EXPECT_EQ(reg.OpenKey(kLm, "SOFTWARE\\Gone"), kRegNotFound);

  // A batch never committed (the process died) leaves nothing behind.
  {
    auto dying = std::make_unique<SqliteRegistry>(root_);
    ASSERT_EQ(dying->BeginBatch(), kRegOk);
    // The scope ends with the batch still open, so destroying the object must undo the write and
    // release the file for others.
    ASSERT_EQ(dying->SetValue(kLm, kKey, "a", {kRegSz, "3"}), kRegOk);
  }
  EXPECT_EQ(Query(reg, kKey, "a"), "1");
}

TEST_F(SqliteRegistryTest, ADamagedFileIsMovedAsideAndReported) {
  const std::string junk = "this is not a database\n"s + std::string(5000, '\x07');
  std::string damagedDb;  // a real database whose pages were overwritten
  {
    SqliteRegistry reg(root_);
    ASSERT_EQ(reg.CreateKey(kLm, kKey), kRegOk);
    ASSERT_EQ(reg.BeginBatch(), kRegOk);
    // 200 values of 200 characters make at least 40000 bytes, enough to push the file past the
    // 8192 bytes checked below.
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(reg.SetValue(kLm, kKey, "v" + std::to_string(i), {kRegSz, std::string(200, 'x')}),
                kRegOk);
    ASSERT_EQ(reg.CommitBatch(), kRegOk);
  }
  damagedDb = Read(Db());
  ASSERT_GT(damagedDb.size(), 8192u);
  // The first 4096 bytes stay intact, so the file still begins with a valid SQLite header and the
  // damage has to be found further in. The junk text, by contrast, fails at the header.
  for (size_t i = 4096; i < damagedDb.size(); i += 7) damagedDb[i] = '\x5a';
  fs::remove(Db());

  for (const std::string& content : {junk, damagedDb}) {
    std::ofstream(Db(), std::ios::binary) << content;
    SqliteRegistry reg(root_);
    const std::string report = reg.TakeStartupReport();
    EXPECT_NE(report.find("moved aside"), std::string::npos) << report;
    // Taking the report clears it, so a second call returns nothing.
    EXPECT_EQ(reg.TakeStartupReport(), "");
    const auto aside = CorruptFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(report.find(aside[0].string()), std::string::npos) << report;
    EXPECT_TRUE(Read(aside[0]) == content) << "the damaged file must be kept as it was";
    // The fresh store works.
    EXPECT_EQ(reg.OpenKey(kLm, kKey), kRegNotFound);
    ASSERT_EQ(reg.CreateKey(kLm, kKey), kRegOk);
    EXPECT_EQ(reg.SetValue(kLm, kKey, "x", {kRegSz, "1"}), kRegOk);
    // The next round expects exactly one moved file and must not pair its content with a leftover
    // log, so the files go now. reg still has the store open, but Linux lets open files be
    // unlinked.
    fs::remove(aside[0]);
    fs::remove(Db());
    fs::remove(Db() + "-wal");
    fs::remove(Db() + "-shm");
  }
}

TEST_F(SqliteRegistryTest, ALinkPlantedWhereTheStoreBelongsIsRefusedNotFollowed) {
  const std::string victim = root_ + "/victim";
  std::ofstream(victim) << "x";
  ASSERT_EQ(symlink(victim.c_str(), Db().c_str()), 0);
  SqliteRegistry reg(root_);
  const std::string report = reg.TakeStartupReport();
  EXPECT_NE(report.find(Db()), std::string::npos) << report;
  // After the refusal the object stays usable, but its calls answer kRegBadDb instead of creating
  // a store elsewhere.
  EXPECT_EQ(reg.CreateKey(kLm, kKey), kRegBadDb);
  EXPECT_EQ(reg.SetValue(kLm, kKey, "x", {kRegSz, "1"}), kRegBadDb);
  EXPECT_EQ(Read(victim), "x");
  // The link itself is still there, so it was neither replaced nor moved aside like a damaged
  // file.
  EXPECT_TRUE(fs::is_symlink(Db()));
}

TEST_F(SqliteRegistryTest, AStoreThatCannotBeOpenedAnswersBadDbAndSaysWhy) {
  const std::string fileAsRoot = root_ + "/plainfile";
  std::ofstream(fileAsRoot) << "x";
  SqliteRegistry reg(fileAsRoot);  // the machine root is a file: nothing can be created
  EXPECT_NE(reg.TakeStartupReport(), "");
  EXPECT_EQ(reg.OpenKey(kLm, kKey), kRegBadDb);
  EXPECT_EQ(reg.CreateKey(kLm, kKey), kRegBadDb);
  EXPECT_EQ(reg.SetValue(kLm, kKey, "x", {kRegSz, "1"}), kRegBadDb);
  RegValue v;
  // Reads report the broken store as well, rather than kRegNotFound, which a caller could take for
  // a value that was not set.
  EXPECT_EQ(reg.QueryValue(kLm, kKey, "x", &v), kRegBadDb);
  EXPECT_EQ(reg.BeginBatch(), kRegBadDb);
  EXPECT_EQ(Read(fileAsRoot), "x");
}

TEST_F(SqliteRegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 60;
  {
    SqliteRegistry reg(root_);  // both children start from an existing store
    ASSERT_EQ(reg.CreateKey(kLm, kKey), kRegOk);
  }
  // The scope above has closed its connection by now. SQLite connections must not be carried
  // across a fork, so each child opens its own.
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    // A gtest failure in the child would not reach the parent, so the child counts failures and
    // passes the result on as its exit status. _exit also keeps it from running TearDown and
    // deleting the root its sibling still uses.
    if (children[c] == 0) {
      SqliteRegistry reg(root_);
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        const std::string key = std::string(kKey) + "\\P" + std::to_string(c);
        // From the second pass on the key already exists, and creating it again must still
        // succeed. Each child has its own subkey, but both write their values into the shared
        // kKey.
        failures += reg.CreateKey(kLm, key) != kRegOk;
        failures += reg.SetValue(kLm, kKey, "p" + std::to_string(c) + "_" + std::to_string(i),
                                 {kRegSz, std::to_string(i)}) != kRegOk;
        // This holds for i = 0, 10, 20, 30, 40 and 50, so each child commits six batches between
        // its 60 single writes.
        if (i % 10 == 0) {  // batches interleave with single writes
          failures += reg.BeginBatch() != kRegOk;
          failures += reg.SetValue(kLm, kKey, "b" + std::to_string(c) + "_" + std::to_string(i),
                                   {kRegSz, "b"}) != kRegOk;
          failures += reg.CommitBatch() != kRegOk;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  // Both children must have finished before the parent looks for their values.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failure";
  }
  SqliteRegistry reg(root_);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kPerProcess; ++i) {
      EXPECT_EQ(Query(reg, kKey, "p" + std::to_string(c) + "_" + std::to_string(i)),
                std::to_string(i));
      if (i % 10 == 0) {
        EXPECT_EQ(Query(reg, kKey, "b" + std::to_string(c) + "_" + std::to_string(i)), "b");
      }
    }
  }
}


// The store keeps the password verifier: only its owner may read it, also
// when an older version left it readable to others.
TEST_F(SqliteRegistryTest, StoreIsPrivateToItsOwnerAndAnOlderOneIsNarrowedOnce) {
  // The mask keeps the nine read, write and execute bits, so set-id and sticky bits do not affect
  // the comparison.
  auto mode = [](const std::string& p) { return fs::status(p).permissions() & fs::perms::all; };
  // Neither level of this path exists yet, so opening the store has to create both directories.
  const std::string fresh = root_ + "/fresh/root";
  {
    SqliteRegistry reg(fresh);
    EXPECT_EQ(reg.TakeStartupReport(), "");
    ASSERT_EQ(reg.CreateKey(kLm, kKey), kRegOk);
    ASSERT_EQ(reg.SetValue(kLm, kKey, "SecurityPassword", {kRegSz, "x"s + '\0'}), kRegOk);
  }
  EXPECT_EQ(mode(fresh), fs::perms::owner_all);
  EXPECT_EQ(mode(fresh + "/registry.sqlite"), fs::perms::owner_read | fs::perms::owner_write);
  // SQLite normally deletes the write-ahead log when the last connection closes, so its mode is
  // checked only if it is there.
  if (fs::exists(fresh + "/registry.sqlite-wal")) {
    EXPECT_EQ(mode(fresh + "/registry.sqlite-wal"), fs::perms::owner_read | fs::perms::owner_write);
  }

  // An older store, readable by everybody.
  fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(fresh + "/registry.sqlite", fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
  {
    SqliteRegistry reg(fresh);
    const std::string report = reg.TakeStartupReport();
    // The report must say what was done and name the file, since others could have read the
    // settings until now.
    EXPECT_NE(report.find("private to its owner"), std::string::npos) << report;
    EXPECT_NE(report.find(fresh + "/registry.sqlite"), std::string::npos) << report;
    EXPECT_EQ(Query(reg, kKey, "SecurityPassword"), "x"s + '\0') << "nothing lost";
  }
  EXPECT_EQ(mode(fresh), fs::perms::owner_all);
  EXPECT_EQ(mode(fresh + "/registry.sqlite"), fs::perms::owner_read | fs::perms::owner_write);
  // The modes are already narrow on this opening, so there is nothing left to report.
  SqliteRegistry again(fresh);
  EXPECT_EQ(again.TakeStartupReport(), "") << "said once";
}

// A root directory the user made with the usual 0755 exposed no settings:
// it is narrowed without a word, also when it already holds a private store.
TEST_F(SqliteRegistryTest, AnOpenDirectoryWithoutAnExposedStoreIsNarrowedQuietly) {
  // In both cases the directory is open to others but no readable store was in it. The report
  // depends on the file's mode, not on the directory's.
  const struct {
    const char* name;
    bool privateStoreInside;
  } cases[] = {{"empty", false}, {"private store", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = root_ + "/" + c.name;
    if (c.privateStoreInside) {
      SqliteRegistry first(dir);
      ASSERT_EQ(first.CreateKey(kLm, kKey), kRegOk);
    } else {
      fs::create_directory(dir);
    }
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    SqliteRegistry reg(dir);
    EXPECT_EQ(reg.TakeStartupReport(), "");
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir + "/registry.sqlite").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(SqliteRegistryTest, ASharedDirectoryNamedAsTheRootKeepsItsMode) {
  const std::string shared = root_ + "/shared";
  fs::create_directory(shared);
  // This is mode 1777, as /tmp has. Narrowing such a directory would lock out its other users.
  const auto sticky = fs::perms::all | fs::perms::sticky_bit;
  fs::permissions(shared, sticky);
  SqliteRegistry reg(shared);
  // The permissions are compared without a mask, so the sticky bit must survive too. The store
  // inside is still private to its owner.
  EXPECT_EQ(fs::status(shared).permissions(), sticky);
  EXPECT_EQ(fs::status(shared + "/registry.sqlite").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace mg
