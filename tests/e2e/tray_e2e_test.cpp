// On a desktop with a tray host (an X server with a system tray), the real
// program puts its icon into the tray at start-up and takes it out again
// when it ends. Needs Xvfb and trayer; skipped where they are not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/child_process.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

bool Installed(const char* path) { return access(path, X_OK) == 0; }

TEST(TrayE2E, IconGoesIntoTheTrayAndIsRemovedAtTheEnd) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/trayer")) {
    GTEST_SKIP() << "Xvfb or trayer not installed";
  }
  const TempRoot temp("mg-tray-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();

  // A private X server; it tells its display number on standard output.
  ChildProcess xserver;
  ASSERT_TRUE(xserver.Start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24",
                                              "-nolisten", "tcp"}, {}));
  const std::string number = xserver.FirstLine(10000);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = "DISPLAY=:" + number;

  ChildProcess trayHost;
  ASSERT_TRUE(trayHost.Start("/usr/bin/trayer", {}, {display}));

  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, {"--root", root.string(), "--port", "COM1", "--full-speed",
                                      "--log", (root / "sim.log").string()}, {}));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  // The tray host needs a moment to claim the tray; until it has, the
  // program finds no tray (and says so), so try a few starts.
  bool shown = false;
  std::string seen;
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    ChildProcess app;
    ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                          {"MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                         "MAINSGUARD_VERBOSE=1", display,
                           "QT_QPA_PLATFORM=xcb"}));
    ASSERT_TRUE(app.WaitFor("tray add icon 1 ", 15000)) << app.Seen();
    shown = app.Seen().find("tray add icon 1 (shown)") != std::string::npos;
    if (shown) app.WaitFor("| picture 2 ", 15000);
    EXPECT_EQ(app.Stop(), 0) << app.Seen();
    seen = app.Seen();
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(shown) << seen;
  EXPECT_NE(seen.find("tray remove (removed)"), std::string::npos) << seen;

  EXPECT_EQ(sim.Stop(), 0);
  trayHost.Stop();
  xserver.Stop();
}

}  // namespace
}  // namespace mg
