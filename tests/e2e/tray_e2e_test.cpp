// On a desktop with a tray host (an X server with a system tray), the real
// program puts its icon into the tray at start-up and takes it out again
// when it ends. Needs Xvfb and trayer; skipped where they are not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux/sqlite_registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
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


// Runs a helper program to its end; its standard output.
std::string RunTool(const std::string& path, const std::vector<std::string>& args,
                const std::string& display) {
  ChildProcess p;
  if (!p.Start(path, args, {display})) return {};
  p.Wait();
  return p.Seen();
}

// The X window of the tray icon: the program's small window (the tray host
// gives it icon size; the program's other windows are far larger).
std::string FindIconWindow(const std::string& display) {
  std::istringstream ids(RunTool("/usr/bin/xdotool", {"search", "--class", "mainsguard"}, display));
  for (std::string id; std::getline(ids, id);) {
    const std::string geometry = RunTool("/usr/bin/xdotool", {"getwindowgeometry", id}, display);
    const auto at = geometry.find("Geometry: ");
    if (at == std::string::npos) continue;
    int w = 0, h = 0;
    if (std::sscanf(geometry.c_str() + at + 10, "%dx%d", &w, &h) == 2 && w > 0 && w <= 64 && h <= 64)
      return id;
  }
  return {};
}

// A right click on the icon opens the menu with its entries in order, in the
// language the settings name. The menu is closed with Escape before the
// button is let go, so no entry is chosen.
TEST(TrayE2E, RightClickOpensTheMenuInOrderInBothLanguages) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  if (!Installed("/usr/bin/Xvfb") || !Installed("/usr/bin/trayer") || !Installed("/usr/bin/xdotool")) {
    GTEST_SKIP() << "Xvfb, trayer or xdotool not installed";
  }
  const TempRoot temp("mg-tray-menu-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();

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

  const struct {
    const char* languageFile;
    const char* menu;
  } languages[] = {
      {"\\languageENG.dll",
       "tray menu: Configuration\u2026 | - | Import settings\u2026 | Export settings\u2026 | - | "
       "Security\u2026 | - | Exit\n"},
      {"\\languageGER.dll",
       "tray menu: Konfiguration\u2026 | - | Einstellungen importieren\u2026 | "
       "Einstellungen exportieren\u2026 | - | Sicherheit\u2026 | - | Beenden\n"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.languageFile);
    {
      SqliteRegistry store(root.string());
      SaveRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, "language", kRegSz,
                        std::string(l.languageFile));
    }
    std::string seen;
    bool opened = false;
    // Until the tray host has claimed the tray the program finds none.
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
      ChildProcess app;
      ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                            {"MAINSGUARD_ROOT=" + root.string(),
                             "XDG_CONFIG_HOME=" + (root / "config").string(), "MAINSGUARD_VERBOSE=1",
                             display, "QT_QPA_PLATFORM=xcb"}));
      ASSERT_TRUE(app.WaitFor("tray add icon 1 ", 15000)) << app.Seen();
      if (app.Seen().find("tray add icon 1 (shown)") != std::string::npos &&
          app.WaitFor("| picture 2 ", 15000)) {
        // The window's load is done once it is connected: the menu acts now.
        const std::string icon = FindIconWindow(display);
        ASSERT_FALSE(icon.empty()) << "no icon window";
        RunTool("/usr/bin/xdotool", {"mousemove", "--window", icon, "10", "10", "mousedown", "3"}, display);
        opened = app.WaitFor("tray menu: ", 10000) && app.WaitFor(l.menu, 3000);
        RunTool("/usr/bin/xdotool", {"key", "Escape"}, display);
        RunTool("/usr/bin/xdotool", {"mouseup", "3"}, display);
      }
      EXPECT_EQ(app.Stop(), 0) << app.Seen();
      seen = app.Seen();
      if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(opened) << seen;
    EXPECT_NE(seen.find(l.menu), std::string::npos) << seen;
    EXPECT_EQ(seen.find("(greyed)"), std::string::npos) << seen;
  }

  EXPECT_EQ(sim.Stop(), 0);
  trayHost.Stop();
  xserver.Stop();
}

}  // namespace
}  // namespace mg
