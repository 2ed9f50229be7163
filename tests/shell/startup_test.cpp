// Start-up: splitting and acting on the command line, the help box, the
// second-instance check, the stale temporary files and the orderly end.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_tray.h"
#include "platform/linux/system_linux.h"
#include "shell/startup.h"
#include "shell/tray_window.h"

namespace mg {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Element 0 of the result is an empty string and the arguments start at index 1. Runs of blanks
// and tabs count as one separator, and leading or trailing ones add no empty argument.
TEST(StartupCommandLine, SplitsAtBlanksAndTabsWithoutQuoting) {
  struct Case {
    const char* raw;
    // The limit leaves element 0 out of the count and drops the surplus: "a b c" with a limit of 2
    // gives {"", "a", "b"}.
    int max;
    Args expected;  // without the empty element 0
  };
  const Case cases[] = {
      {"", 10, {}},
      {"   \t ", 10, {}},
      {"/RUN", 10, {"/RUN"}},
      {"\t\t/RUN   \t ", 10, {"/RUN"}},
      {"  /run    /RUN", 10, {"/run", "/RUN"}},
      {"a\tb", 10, {"a", "b"}},
      // No quoting: a quoted path with a blank becomes two arguments.
      {"\"/opt/my dir/x\"", 10, {"\"/opt/my", "dir/x\""}},
      {"1 2 3 4 5 6 7 8 9 10 11", 10, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"a b c", 2, {"a", "b"}},
  };
  for (const Case& c : cases) {
    const Args got = GetCommandLineArgs(c.raw, c.max);
    // Checked fatally because got[0] and got.begin() + 1 below are undefined on an empty vector.
    ASSERT_FALSE(got.empty()) << c.raw;
    EXPECT_EQ(got[0], "") << c.raw;
    EXPECT_EQ(Args(got.begin() + 1, got.end()), c.expected) << "raw: [" << c.raw << "]";
  }
}

// Joining loses the argument boundaries, so "two words" turns into two arguments once the line is
// split again. The empty last argument adds nothing but its separating blank, which is the blank
// at the end of the expected line.
TEST(StartupCommandLine, RawLineIsArgvAfterTheProgramJoinedByBlanks) {
  const char* argv[] = {"/usr/bin/mainsguard", "/RUN", "two words", ""};
  EXPECT_EQ(RawCommandLineFromArgv(4, argv), "/RUN two words ");
  EXPECT_EQ(RawCommandLineFromArgv(1, argv), "");
}

// A program wired with fakes, as the app wires the real services.
struct Harness {
  FakeSystemInfo system;
  FakeInstanceLock instance;
  FakeDialogs dialogs;
  FakeTray tray;
  // Declared before trayWindow, which is constructed from it; members are initialised in
  // declaration order.
  AppContext ctx;
  frmDummyTrayIcon trayWindow{ctx};
  std::vector<std::string> log;  // the hooks, in the order they ran
  // Sampled inside the openServices hook: true if no temporary file had been tried for deletion by
  // then.
  bool openedBeforeCleanup = false;

  Harness() {
    system.programName = "mainsguard";
    system.tempDirectory = "/tmp/";
    // One name that a normal start deletes and one it must leave, so a start makes exactly one
    // delete attempt.
    system.files["/tmp/"] = {"~a.tmp", "a.tmp"};
    ctx.system = &system;
    ctx.instance = &instance;
    ctx.dialogs = &dialogs;
    ctx.tray = &tray;
    SetTrayWindow(ctx, &trayWindow);
    ctx.hooks.openServices = [this] {
      log.push_back("open");
      openedBeforeCleanup = system.deleteAttempts.empty();
    };
    ctx.hooks.loadMainWindow = [this] { log.push_back("loadMain"); };
    ctx.hooks.unloadMainWindow = [this] { log.push_back("unloadMain"); };
    ctx.hooks.endProcess = [this](int code) { log.push_back("end " + std::to_string(code)); };
    // Makes a tooltip traceable to its string id: id 1400 gives "text1400".
    trayWindow.LoadString = [](int id) { return "text" + std::to_string(id); };
  }
  // Main reads the raw line from the context, so it has to be stored there before the call.
  StartOutcome Run(const std::string& raw) {
    ctx.shell.rawCommandLine = raw;
    return Main(ctx);
  }
  bool Started() const { return trayWindow.IsLoaded(); }
};

// The whole expected box text for the harness's program name, which appears both as the heading
// and in the syntax line. Lines end in CR LF, except the last, which has no line end.
const char kHelp[] =
    "mainsguard\r\n\r\n"
    "Syntax:    mainsguard  [ /? | /RUN | /DONOTHING]\r\n\r\n"
    "/?           Show this screen\r\n"
    "/RUN         Start this Software\r\n"
    "/DONOTHING   Don't start this Software";

TEST(StartupMain, ActsOnTheArgumentInAnyLetterCase) {
  // kUsage: the help as for /?, but the run ends as a usage error.
  enum Expect { kStarts, kHelpBox, kUsage, kNothing };
  const struct {
    const char* raw;
    Expect expect;
  } cases[] = {
      {"", kStarts},
      {"/RUN", kStarts},
      {"/run", kStarts},
      {" \t/Run\t  ", kStarts},
      {"/DONOTHING", kNothing},
      {"/donothing", kNothing},
      {"/?", kHelpBox},
      {"/bogus", kUsage},
      {"/RUN /RUN", kUsage},       // two arguments
      {"/RUNX", kUsage},           // compared exactly
      {"RUN", kUsage},
      {"a b c d e f g h i j k", kUsage},  // 11 arguments: ten stored, help
  };
  for (const auto& c : cases) {
    // A fresh harness for each row keeps the log, the boxes and the delete attempts of one run out
    // of the next.
    Harness h;
    const StartOutcome outcome = h.Run(c.raw);
    SCOPED_TRACE(std::string("raw: [") + c.raw + "]");
    // For the help box and /DONOTHING these two checks only establish that the outcome is neither
    // kRunning nor kUsageError.
    EXPECT_EQ(outcome == StartOutcome::kRunning, c.expect == kStarts);
    EXPECT_EQ(outcome == StartOutcome::kUsageError, c.expect == kUsage);
    EXPECT_EQ(h.Started(), c.expect == kStarts);
    EXPECT_EQ(h.tray.shown, c.expect == kStarts);
    // Only a normal start cleans up; the other outcomes touch nothing.
    EXPECT_EQ(h.system.deleteAttempts.size(), c.expect == kStarts ? 1u : 0u);
    EXPECT_EQ(h.log, (c.expect == kStarts ? Args{"open", "loadMain"} : Args{}));
    if (c.expect == kHelpBox || c.expect == kUsage) {
      // Fatal because Last() needs a box to look at.
      ASSERT_EQ(h.dialogs.boxes.size(), 1u);
      EXPECT_EQ(h.dialogs.Last().text, kHelp);
      EXPECT_EQ(h.dialogs.Last().caption, kAppTitle);
      EXPECT_EQ(h.dialogs.Last().flags, kMbOk);  // OK only, no icon
    } else {
      EXPECT_TRUE(h.dialogs.boxes.empty());
    }
  }
}

// Eleven arguments go in and ten are kept behind the empty element 0, so "k" is missing. The
// arguments are stored even though this run ends as a usage error.
TEST(StartupMain, StoresTheArgumentsInTheContext) {
  Harness h;
  h.Run("a b c d e f g h i j k");
  EXPECT_EQ(h.ctx.shell.commandLine, (Args{"", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
}

TEST(StartupMain, HelpTextCarriesTheProgramName) {
  Harness h;
  // Changed after construction but before Run, which shows that the name is looked up during the
  // run and not fixed in the text.
  h.system.programName = "ups-tool";
  h.Run("/?");
  ASSERT_EQ(h.dialogs.boxes.size(), 1u);
  EXPECT_TRUE(h.dialogs.Last().text.starts_with("ups-tool\r\n\r\nSyntax:    ups-tool  [ /? |"))
      << h.dialogs.Last().text;
}

// The instance check wins over the arguments: "/?" shows no box and "a b" is no usage error. The
// temporary directory isn't even listed, so the running instance keeps its files.
TEST(StartupMain, SecondInstanceEndsSilentlyWhateverItsArguments) {
  for (const char* raw : {"", "/RUN", "/?", "a b"}) {
    Harness h;
    h.instance.otherInstanceRuns = true;
    EXPECT_EQ(h.Run(raw), StartOutcome::kEnded) << raw;
    EXPECT_TRUE(h.dialogs.boxes.empty()) << raw;
    EXPECT_TRUE(h.tray.calls.empty()) << raw;
    EXPECT_TRUE(h.system.listed.empty()) << raw;
    EXPECT_TRUE(h.log.empty()) << raw;
  }
}

TEST(StartupMain, NormalStartAddsTheIconThenLoadsTheMainWindow) {
  Harness h;
  bool iconBeforeMain = false;
  // Replaces the harness's logging hook in order to sample the icon at the moment the main window
  // is asked to load.
  h.ctx.hooks.loadMainWindow = [&] { iconBeforeMain = h.tray.shown; };
  ASSERT_EQ(h.Run("/RUN"), StartOutcome::kRunning);
  EXPECT_TRUE(iconBeforeMain);
  EXPECT_TRUE(h.openedBeforeCleanup);
  EXPECT_EQ(h.tray.icon, 1);
  EXPECT_EQ(h.tray.tip, "text1400");
  // "~a.tmp" has been removed from the fake directory, while "a.tmp" lacks the leading tilde and
  // stays.
  EXPECT_EQ(h.system.files["/tmp/"], Args{"a.tmp"});
}

// Without a tray the start and the exit run the same hooks in the same order as with one.
TEST(StartupMain, RunsWithoutATray) {
  Harness h;
  h.tray.available = false;
  ASSERT_EQ(h.Run(""), StartOutcome::kRunning);
  EXPECT_EQ(h.log, (Args{"open", "loadMain"}));
  EXPECT_TRUE(h.trayWindow.IsLoaded());
  ExitApplication(h.ctx);
  EXPECT_EQ(h.log, (Args{"open", "loadMain", "unloadMain", "end 0"}));
}

TEST(StartupExit, RemovesTheIconBeforeUnloadingTheWindowsAndEndsLast) {
  Harness h;
  h.Run("");
  h.log.clear();
  // Each flag starts at the opposite of what is expected below, so a hook that never runs fails
  // the test instead of passing unnoticed.
  bool iconGoneAtUnload = false, trayWindowLoadedAtUnload = false, trayWindowLoadedAtEnd = true;
  // These hooks replace the harness's own, so they have to write the log entries themselves.
  h.ctx.hooks.unloadMainWindow = [&] {
    h.log.push_back("unloadMain");
    iconGoneAtUnload = !h.tray.shown;
    trayWindowLoadedAtUnload = h.trayWindow.IsLoaded();
  };
  h.ctx.hooks.endProcess = [&](int code) {
    h.log.push_back("end " + std::to_string(code));
    trayWindowLoadedAtEnd = h.trayWindow.IsLoaded();
  };
  // Expected order: the icon goes, the main window unloads while the tray window is still loaded,
  // the tray window unloads, and the process ends last.
  ExitApplication(h.ctx);
  EXPECT_EQ(h.log, (Args{"unloadMain", "end 0"}));
  EXPECT_TRUE(iconGoneAtUnload);
  EXPECT_TRUE(trayWindowLoadedAtUnload);
  EXPECT_FALSE(trayWindowLoadedAtEnd);
  ASSERT_FALSE(h.tray.calls.empty());
  EXPECT_EQ(h.tray.calls.back().op, "remove");

  // The tray menu and a termination signal may both ask: one close only.
  ExitApplication(h.ctx);
  EXPECT_EQ(h.log, (Args{"unloadMain", "end 0"}));
}

TEST(StartupTempDirectory, TrimsAndRefusesAnOverlongAnswer) {
  Harness h;
  h.system.tempDirectory = "  /var/tmp/  ";
  EXPECT_EQ(GetTempDirectory(h.ctx), "/var/tmp/");
  // The explicit length of 10 keeps the NUL and "junk" in the string; without it the literal would
  // already stop at the NUL. The answer is expected to be cut there.
  h.system.tempDirectory = std::string("/tmp/\0junk", 10);
  EXPECT_EQ(GetTempDirectory(h.ctx), "/tmp/");
  h.system.tempDirectory = "/" + std::string(511, 'd');  // 512: still fits
  EXPECT_EQ(GetTempDirectory(h.ctx).size(), 512u);
  // One slash and 512 letters make 513 characters, one above the limit, and the answer is replaced
  // by the error text, not shortened.
  h.system.tempDirectory = "/" + std::string(512, 'd');
  EXPECT_EQ(GetTempDirectory(h.ctx), kTempDirectoryError);
  // The error text is no directory: nothing is searched or deleted.
  DeleteTempFiles(h.ctx);
  EXPECT_TRUE(h.system.listed.empty());
  EXPECT_TRUE(h.system.deleteAttempts.empty());
}

// The real file system: what a normal start removes from $TMPDIR.
class StartupTempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/mg_startup_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv below, which may invalidate the pointer getenv returned.
    if (old) oldTmp_ = old;
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  // The environment belongs to the whole process, so the old TMPDIR must be back before other
  // tests run.
  void TearDown() override {
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
    fs::remove_all(dir_);
  }
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  // symlink_status looks at the link itself, so a link counts as present whatever has happened to
  // its target.
  bool Exists(const std::string& name) { return fs::exists(fs::symlink_status(dir_ + "/" + name)); }

  std::string dir_;
  std::string oldTmp_;
  // Tells an unset TMPDIR from one set to an empty string; oldTmp_ is empty in both cases.
  bool hadTmp_ = false;
};

TEST_F(StartupTempFiles, DeletesStaleFilesAndSkipsLockedOnesAndTheRest) {
  Touch("~a.tmp");
  Touch("~b.tmp");
  Touch("a.tmp");
  Touch("~a.tmp.bak");
  Touch("~upper.TMP");
  // A directory that matches the name pattern, with a matching file inside: it must be neither
  // removed nor searched.
  fs::create_directory(dir_ + "/~x.tmp");
  Touch("~x.tmp/~inner.tmp");
  // A link named like a stale file: its target is not ours to delete.
  const std::string outside = dir_ + "/../" + fs::path(dir_).filename().string() + "-target";
  std::ofstream(outside) << "keep";
  fs::create_symlink(outside, dir_ + "/~s.tmp");
  // Another process has "~l.tmp" open and locked.
  Touch("~l.tmp");
  // An flock lock belongs to the open file description, so a separate open of the file conflicts
  // with it even within one process. That lets this descriptor stand in for another process.
  const int lockFd = open((dir_ + "/~l.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lockFd, 0);
  // LOCK_NB makes an unexpected conflict fail the test at once instead of blocking it.
  ASSERT_EQ(flock(lockFd, LOCK_EX | LOCK_NB), 0);

  LinuxSystemInfo system;
  Harness h;
  // Only the system service is real here; the tray, the dialogs and the instance lock stay fake.
  h.ctx.system = &system;
  ASSERT_EQ(h.Run(""), StartOutcome::kRunning);  // the start goes on

  EXPECT_FALSE(Exists("~a.tmp"));
  EXPECT_FALSE(Exists("~b.tmp"));
  EXPECT_TRUE(Exists("~l.tmp"));
  EXPECT_TRUE(Exists("a.tmp"));
  EXPECT_TRUE(Exists("~a.tmp.bak"));
  EXPECT_TRUE(Exists("~upper.TMP"));
  EXPECT_TRUE(Exists("~x.tmp/~inner.tmp"));
  EXPECT_TRUE(Exists("~s.tmp"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(h.trayWindow.IsLoaded());
  // Held until after the checks, because closing the descriptor releases the lock.
  close(lockFd);
  fs::remove(outside);
}

TEST_F(StartupTempFiles, AMissingTemporaryDirectoryIsNoError) {
  // This subdirectory is never created, so the search for stale files meets a path that does not
  // exist, and the start must still succeed.
  setenv("TMPDIR", (dir_ + "/gone").c_str(), 1);
  LinuxSystemInfo system;
  Harness h;
  h.ctx.system = &system;
  EXPECT_EQ(h.Run(""), StartOutcome::kRunning);
  EXPECT_TRUE(h.trayWindow.IsLoaded());
}

}  // namespace
}  // namespace mg
