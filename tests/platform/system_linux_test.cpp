// LinuxSystemInfo against the real file system and environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/linux/system_linux.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The name pointer is kept as it is, so it must outlive the object; the callers here pass
  // literals. The value is only used during the constructor.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string, because the setenv below may replace the storage that
    // getenv points to.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable, while "" leaves it set but empty. The TMPDIR cases need
    // both.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable did not exist before; the destructor then removes it instead of
  // leaving an empty one behind.
  std::optional<std::string> old_;
};

class SystemLinuxFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/mg_system_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Touch(const std::string& name) { std::ofstream(Path(name)) << "x"; }

  std::string dir_;
  LinuxSystemInfo sys_;
};

TEST_F(SystemLinuxFiles, ListsMatchingRegularVisibleFilesOnly) {
  Touch("~a.tmp");
  Touch("~b.tmp");
  Touch("a.tmp");
  Touch(".~hidden.tmp");
  fs::create_directory(Path("~dir.tmp"));
  // The link's name fits the pattern and its target is a regular file, so only a look at the link
  // itself keeps it out of the list.
  fs::create_symlink(Path("a.tmp"), Path("~link.tmp"));
  ASSERT_EQ(mkfifo(Path("~fifo.tmp").c_str(), 0600), 0);

  EXPECT_EQ(sys_.ListFiles(dir_ + "/", "~*.tmp"), (std::vector<std::string>{"~a.tmp", "~b.tmp"}));
  // Here the pattern alone would also fit ".~hidden.tmp", and the directory comes without its
  // slash. The comparison depends on order: 'a' sorts before '~' by byte value.
  EXPECT_EQ(sys_.ListFiles(dir_, "*.tmp"), (std::vector<std::string>{"a.tmp", "~a.tmp", "~b.tmp"}));
  EXPECT_TRUE(sys_.ListFiles(dir_ + "/missing/", "*").empty());
}

TEST_F(SystemLinuxFiles, DeletesOnlyUnlockedRegularFiles) {
  Touch("plain");
  EXPECT_TRUE(sys_.DeleteFile(Path("plain")));
  EXPECT_FALSE(fs::exists(Path("plain")));

  // Held by another open file (as another process would hold it): stays,
  // and goes once the lock is released.
  Touch("locked");
  const int fd = open(Path("locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Even a shared lock must stop the deletion. LOCK_NB makes a conflict fail the test at once
  // instead of hanging it.
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_FALSE(sys_.DeleteFile(Path("locked")));
  EXPECT_TRUE(fs::exists(Path("locked")));
  close(fd);
  EXPECT_TRUE(sys_.DeleteFile(Path("locked")));

  fs::create_directory(Path("dir"));
  EXPECT_FALSE(sys_.DeleteFile(Path("dir")));
  EXPECT_TRUE(fs::exists(Path("dir")));

  Touch("target");
  fs::create_symlink(Path("target"), Path("link"));
  EXPECT_FALSE(sys_.DeleteFile(Path("link")));
  // The target is checked too, since following the link would have removed it.
  EXPECT_TRUE(fs::exists(Path("target")));

  EXPECT_FALSE(sys_.DeleteFile(Path("never-was")));
}

TEST(SystemLinux, TemporaryDirectoryEndsInSlash) {
  // Unset and empty both fall back to "/tmp/"; a slash is added only where one is lacking.
  const struct {
    const char* tmpdir;
    const char* expected;
  } cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}};
  for (const auto& c : cases) {
    ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(LinuxSystemInfo().TempDirectory(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}

TEST(SystemLinux, IdentityOfMachineAndProgram) {
  LinuxSystemInfo sys;
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  // The expected name is cut to 15 characters, so a longer host name still passes.
  EXPECT_EQ(sys.ComputerName(), std::string(host).substr(0, 15));
  EXPECT_EQ(sys.PlatformType(), 1);
  EXPECT_EQ(sys.WindowsVersion(), 0);  // not the oldest family member
  EXPECT_EQ(sys.ProgramName(), "platform_tests");
  EXPECT_EQ(fs::path(sys.ProgramPath()).filename(), "platform_tests");
  EXPECT_TRUE(fs::path(sys.ProgramPath()).is_absolute());
}

TEST(SystemLinux, ProgramDirectoryFromEnvironmentOrTheSourceTree) {
  {
    ScopedEnv env("MAINSGUARD_DATA_DIR", "/opt/mg/data/");
    EXPECT_EQ(LinuxSystemInfo().ProgramDirectory(), "/opt/mg/data");
  }
  // Unset for the rest of the test, so that a value in the caller's environment cannot decide the
  // result.
  ScopedEnv env("MAINSGUARD_DATA_DIR", nullptr);
  // A test binary runs from the build tree: no share/mainsguard beside it.
  EXPECT_EQ(LinuxSystemInfo().ProgramDirectory(), MG_SOURCE_DATA_DIR);
}

TEST(SystemLinux, MachineRootFromEnvironmentIsCreated) {
  char tmpl[] = "/tmp/mg_root_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // Two levels that do not exist yet, so the parent has to be created as well.
  const std::string root = std::string(tmpl) + "/deep/root";
  {
    ScopedEnv env("MAINSGUARD_ROOT", (root + "/").c_str());
    EXPECT_EQ(LinuxSystemInfo().MachineRoot(), root);
  }
  EXPECT_TRUE(fs::is_directory(root));
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace mg
