// mainsguardctl upgrade against the simulator program on a pseudo-terminal:
// images refused before anything is opened, and Ctrl+C on a real terminal
// (tmux) cancelling after the current block, which leaves the UPS in its
// boot loader. The refused block's question, the bar's redraw and the run
// that completes the firmware from the boot loader run in-process in
// tests/ctl.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "firmware/firmware_fixture.h"
#include "tests/e2e/upgrade_checks.h"
#include "tests/e2e/ctl_fixture.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTmux = "/usr/bin/tmux";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A tmux server of its own (its socket in the test's root) with one
// detached 120x24 window. The command runs under a shell, as a user's
// does; the shell writes the command's exit status to a file (the pane
// keeps its screen after the end). Ctrl+C reaches both, as at a prompt:
// the shell's trap only defers its own reaction until the command is done.
class Terminal {
 public:
  explicit Terminal(const fs::path& dir)
      : socket_((dir / "tmux.sock").string()), conf_((dir / "tmux.conf").string()),
        status_(dir / "exit-status") {
    std::ofstream(conf_) << "set -g remain-on-exit on\n";
    fs::remove(status_);
  }
  ~Terminal() {
    if (started_) (void)Tmux({"kill-server"});
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Start(const std::vector<std::string>& command) {
    std::vector<std::string> args{"new-session", "-d", "-x", "120", "-y", "24", "/bin/sh", "-c",
                                  "trap : INT; \"$0\" \"$@\"; echo $? > '" + status_.string() + "'"};
    args.insert(args.end(), command.begin(), command.end());
    started_ = true;
    return Tmux(args).has_value();
  }
  // The screen with the lines scrolled off it before (so a row keeps its
  // number when the screen scrolls), one string per row.
  std::vector<std::string> Screen() { return Lines(Tmux({"capture-pane", "-p", "-S", "-"}).value_or("")); }
  // The command's exit status once it has ended; -1 before.
  int ExitStatus() const {
    const std::string s = ReadText(status_);
    return s.empty() || s.back() != '\n' ? -1 : std::stoi(s);
  }
  // Waits (at most ms) for the end: the exit status, -1 on the timeout.
  int WaitForExit(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ExitStatus() < 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ExitStatus();
  }
  bool Keys(const std::string& keys) { return Tmux({"send-keys", keys}).has_value(); }

 private:
  std::optional<std::string> Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", socket_, "-f", conf_});
    ChildProcess p;
    p.NullInput();
    p.CaptureErr();
    if (!p.Start(kTmux, args, {"TERM=xterm"})) return std::nullopt;
    if (p.Wait(10000) != 0) return std::nullopt;
    return p.Seen();
  }
  std::string socket_, conf_;
  fs::path status_;
  bool started_ = false;
};

class CtlUpgradeE2E : public CtlE2ETest {
 protected:
  void SetUp() override {
    CtlE2ETest::SetUp();
    if (IsSkipped()) return;
    image = files.Write("fw.bin", test::ImageFileBytes());
  }
  // A UPS on firmware 02.00 that restarts into 02.07 after a good image,
  // answering at once.
  void StartUpgradableSim() { StartSim({"--full-speed", "--gap", "0", "--firmware", "02.00", "--upgrade-to", "02.07"}); }
  std::string SimLog() const { return ReadText(temp.Path() / "sim.log"); }
  // mainsguardctl on the terminal, as a user types it.
  std::vector<std::string> TerminalCommand(const std::vector<std::string>& args) const {
    std::vector<std::string> c{"/usr/bin/env"};
    for (const std::string& e : Env()) c.push_back(e);
    c.push_back(MG_CTL_PATH);
    c.push_back("--root");
    c.push_back(root());
    c.insert(c.end(), args.begin(), args.end());
    return c;
  }
  bool HaveTmux() const { return fs::exists(kTmux); }

  test::ImageFiles files;
  std::string image;
};

// The rows of a screen that show the bar.
std::vector<int> BarRows(const std::vector<std::string>& screen) {
  std::vector<int> rows;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (IsBarRow(screen[i])) rows.push_back(static_cast<int>(i));
  }
  return rows;
}

TEST_F(CtlUpgradeE2E, ImagesThatCannotBeAnUpgradeAreRefusedBeforeAnythingIsOpened) {
  StartUpgradableSim();
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", files.Dir() + "/missing.bin", "cannot be read"},
      {"a directory", files.Dir(), "cannot be read"},
      {"too short", files.Write("short.bin", test::ImageFileBytes(kImageFileMinBytes - 2)), "is too short"},
      {"no UPG mark", files.Write("other.bin", test::ImageFileBytes(kImageFileMinBytes, false)),
       "is not a firmware upgrade image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CtlResult r = Run({"upgrade", c.file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was sent"), std::string::npos) << r.err;
  }
  // Not even the settings store was opened, and the UPS heard nothing.
  EXPECT_FALSE(fs::exists(temp.Path() / "registry.sqlite"));
  EXPECT_EQ(SimLog().find("command"), std::string::npos) << SimLog();
}

TEST_F(CtlUpgradeE2E, NoUpsOrAUpsThatCannotTakeAnUpgradeGetsNothing) {
  const CtlResult none = Run({"upgrade", image});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("the UPS does not answer on COM1; nothing was sent"), std::string::npos) << none.err;

  StartSim({"--firmware", "01.50"});  // knows no upgrade request
  const CtlResult old = Run({"upgrade", image});
  EXPECT_EQ(old.code, 1);
  EXPECT_NE(old.err.find("cannot take a firmware upgrade over the line; nothing was sent"), std::string::npos)
      << old.err;
  EXPECT_EQ(SimLog().find("#upgr"), std::string::npos) << SimLog();
}

TEST_F(CtlUpgradeE2E, CtrlCOnATerminalCancelsAfterTheCurrentBlockAndLeavesTheBootLoader) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux not installed";
  StartUpgradableSim();
  {
    Terminal term(temp.Path());
    ASSERT_TRUE(term.Start(TerminalCommand({"upgrade", image})));
    // Ctrl+C once the transfer is under way.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool running = false;
    while (!running && std::chrono::steady_clock::now() < until && term.ExitStatus() < 0) {
      const std::vector<std::string> screen = term.Screen();
      const std::vector<int> rows = BarRows(screen);
      const std::string percent = rows.empty() ? "" : PercentOf(screen[static_cast<std::size_t>(rows[0])]);
      running = !percent.empty() && std::stod(percent) >= 5.0;
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(running) << ::testing::PrintToString(term.Screen());
    ASSERT_TRUE(term.Keys("C-c"));
    EXPECT_EQ(term.WaitForExit(30000), 1);
    const std::string shown = ::testing::PrintToString(term.Screen());
    EXPECT_NE(shown.find("the upgrade was cancelled"), std::string::npos) << shown;
  }
  EXPECT_TRUE(CancelledPartWay(SimLog()));
  const CtlResult boot = Run({"status"});
  EXPECT_NE(boot.out.find("bootloader=yes\n"), std::string::npos) << boot.out << boot.err;
}

}  // namespace
}  // namespace mg
