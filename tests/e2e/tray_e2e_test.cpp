// On a desktop with a tray host (an X server with a system tray), the real
// program puts its icon into the tray at start-up and takes it out again
// when it ends. Needs Xvfb and trayer; skipped where they are not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/sqlite_history.h"
#include "platform/linux/sqlite_registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_sim.h"
#include "tests/e2e/stored_settings.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

bool Installed(const char* path) { return access(path, X_OK) == 0; }

// Runs a helper program to its end; its standard output.
std::string RunTool(const std::string& path, const std::vector<std::string>& args,
                    const std::string& display) {
  ChildProcess p;
  if (!p.Start(path, args, {display})) return {};
  p.Wait();
  return p.Seen();
}

// The program's X windows with their sizes, as xdotool lists them (all of
// them, or those on the screen).
struct XWindow {
  std::string id;
  int w = 0, h = 0;
};
std::vector<XWindow> ProgramWindows(const std::string& display, bool onlyVisible) {
  std::vector<std::string> args{"search", "--class", "mainsguard"};
  if (onlyVisible) args.insert(args.begin() + 1, "--onlyvisible");
  std::istringstream ids(RunTool("/usr/bin/xdotool", args, display));
  std::vector<XWindow> found;
  for (std::string id; std::getline(ids, id);) {
    const std::string geometry = RunTool("/usr/bin/xdotool", {"getwindowgeometry", id}, display);
    const auto at = geometry.find("Geometry: ");
    XWindow x{id};
    if (at != std::string::npos && std::sscanf(geometry.c_str() + at + 10, "%dx%d", &x.w, &x.h) == 2)
      found.push_back(x);
  }
  return found;
}

// The X window of the tray icon: the program's small window (the tray host
// gives it icon size; the program's other windows are far larger).
std::string FindIconWindow(const std::string& display) {
  for (const XWindow& x : ProgramWindows(display, false)) {
    if (x.w > 0 && x.w <= 64 && x.h <= 64) return x.id;
  }
  return {};
}

// The X window of the main window: the program's largest on the screen.
std::string FindMainWindow(const std::string& display) {
  std::string best;
  long bestArea = 0;
  for (const XWindow& x : ProgramWindows(display, true)) {
    if (static_cast<long>(x.w) * x.h > bestArea) {
      bestArea = static_cast<long>(x.w) * x.h;
      best = x.id;
    }
  }
  return best;
}

// Closes the program's message windows still on the screen by their OK
// button (bottom right), the newest first: everything shown of the program
// but the main window and the tray icon.
void CloseMessageWindows(const std::string& display, const std::string& mainWindow,
                         const std::string& icon) {
  for (int round = 0; round < 12; ++round) {
    std::optional<XWindow> newest;
    for (const XWindow& x : ProgramWindows(display, true)) {
      if (x.id != mainWindow && x.id != icon) newest = x;
    }
    if (!newest) return;
    RunTool("/usr/bin/xdotool", {"mousemove", "--window", newest->id, std::to_string(newest->w - 50),
                                 std::to_string(newest->h - 22), "click", "1", "sleep", "0.3"},
            display);
  }
}

// Earlier outages of the day in the machine's history, so that a picture of
// the History tab shows bands a user can see beside the rehearsed outage of
// a few seconds.
void StoreEarlierOutages(const fs::path& root) {
  SqliteHistory history(root.string());
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  constexpr std::int64_t kMin = 60 * 1000;
  const struct {
    std::int64_t minutesAgo;
    const char* event;
  } earlier[] = {{17 * 60, "mains-failed"},   {17 * 60 - 35, "mains-returned"},
                 {6 * 60, "mains-failed"},    {6 * 60 - 20, "critical-began"},
                 {6 * 60 - 28, "critical-ended"}, {6 * 60 - 50, "mains-returned"}};
  for (const auto& e : earlier) {
    std::string error;
    EXPECT_TRUE(history.Append({now - e.minutesAgo * kMin, e.event, ""}, &error)) << error;
  }
}

// A private X server with trayer as its tray host, and the simulator on a
// pseudo-terminal under a scratch machine root.
class TrayE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
      GTEST_SKIP() << "program or simulator not built";
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/trayer", "/usr/bin/xdotool"}) {
      if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (./test.sh installs it)";
    }
    ASSERT_FALSE(temp_.Path().empty());
    // The X server tells its display number on standard output.
    ASSERT_TRUE(xserver_.Start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24",
                                                 "-nolisten", "tcp"}, {}));
    const std::string number = xserver_.FirstLine(10000);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = "DISPLAY=:" + number;
    ASSERT_TRUE(trayHost_.Start("/usr/bin/trayer", {}, {display_}));
    ASSERT_TRUE(sim_.Start(MG_SIM_PATH, {"--root", Root().string(), "--port", "COM1", "--full-speed",
                                         "--log", (Root() / "sim.log").string()}, {}));
    ASSERT_TRUE(sim_.WaitFor("\n", 5000)) << "the simulator printed no device";
  }

  void TearDown() override {
    if (sim_.Pid() > 0) {
      EXPECT_EQ(sim_.Stop(), 0);
    }
    trayHost_.Stop();
    xserver_.Stop();
  }

  const fs::path& Root() const { return temp_.Path(); }

  // Starts the program until its icon is in the tray: the tray host needs a
  // moment to claim the tray, and until it has, the program finds none (and
  // says so), so a few starts are tried. Each start runs `withIcon` once the
  // icon is shown and the window is connected; the attempt counts when it
  // returns true. The last run's output goes to *seen.
  bool RunWithIcon(const std::function<bool(ChildProcess&)>& withIcon, std::string* seen) {
    bool done = false;
    for (int attempt = 0; attempt < 10 && !done; ++attempt) {
      ChildProcess app;
      // A rehearsed critical alarm only records the shutdown it would request.
      if (!app.Start(MG_APP_PATH, {},
                     {"MAINSGUARD_ROOT=" + Root().string(),
                      "XDG_CONFIG_HOME=" + (Root() / "config").string(), "MAINSGUARD_VERBOSE=1",
                      "MAINSGUARD_SHUTDOWN=dry-run", display_, "QT_QPA_PLATFORM=xcb"})) {
        ADD_FAILURE() << "the program did not start";
        return false;
      }
      EXPECT_TRUE(app.WaitFor("tray add icon 1 ", 15000)) << app.Seen();
      if (app.Seen().find("tray add icon 1 (shown)") != std::string::npos &&
          app.WaitFor("| picture 2 ", 15000)) {
        done = withIcon(app);
      }
      EXPECT_EQ(app.Stop(), 0) << app.Seen();
      *seen = app.Seen();
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return done;
  }

  const std::string& Display() const { return display_; }

 private:
  TempRoot temp_{"mg-tray-e2e"};
  ChildProcess xserver_;
  ChildProcess trayHost_;
  ChildProcess sim_;
  std::string display_;
};

TEST_F(TrayE2E, IconGoesIntoTheTrayAndIsRemovedAtTheEnd) {
  std::string seen;
  EXPECT_TRUE(RunWithIcon([](ChildProcess&) { return true; }, &seen)) << seen;
  EXPECT_NE(seen.find("tray remove (removed)"), std::string::npos) << seen;
}

// A right click on the icon opens the menu with its entries in order, in the
// language the settings name. The menu is closed with Escape before the
// button is let go, so no entry is chosen.
TEST_F(TrayE2E, RightClickOpensTheMenuInOrderInBothLanguages) {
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
      SqliteRegistry store(Root().string());
      SaveRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, "language", kRegSz,
                        std::string(l.languageFile));
    }
    std::string seen;
    const bool opened = RunWithIcon(
        [&](ChildProcess& app) {
          // The window's load is done once it is connected: the menu acts now.
          const std::string icon = FindIconWindow(Display());
          EXPECT_FALSE(icon.empty()) << "no icon window";
          if (icon.empty()) return false;
          RunTool("/usr/bin/xdotool", {"mousemove", "--window", icon, "10", "10", "mousedown", "3"},
                  Display());
          const bool shown = app.WaitFor("tray menu: ", 10000) && app.WaitFor(l.menu, 3000);
          RunTool("/usr/bin/xdotool", {"key", "Escape"}, Display());
          RunTool("/usr/bin/xdotool", {"mouseup", "3"}, Display());
          return shown;
        },
        &seen);
    EXPECT_TRUE(opened) << seen;
    EXPECT_NE(seen.find(l.menu), std::string::npos) << seen;
    EXPECT_EQ(seen.find("(greyed)"), std::string::npos) << seen;
  }
}

// With MG_SCREENSHOTS=1 the outage test leaves pictures of the screen in
// <build>/screenshots/tray_<tag>.png: the icon with its tooltip, and the
// main window. They are for people to look at; nothing is checked in them,
// and the short pauses before each picture only let the screen settle.
class Screenshots {
 public:
  explicit Screenshots(std::string display) : display_(std::move(display)) {
    const char* on = std::getenv("MG_SCREENSHOTS");
    on_ = on != nullptr && std::string(on) == "1" && Installed("/usr/bin/import");
  }
  // Hovers the icon so that its tooltip opens, then takes the screen.
  void Tooltip(const std::string& icon, const std::string& tag) {
    if (!on_ || icon.empty()) return;
    RunTool("/usr/bin/xdotool", {"mousemove", "--window", icon, "5", "5"}, display_);
    RunTool("/usr/bin/xdotool", {"mousemove", "--window", icon, "10", "10"}, display_);
    Take(tag, 1500);
  }
  void Take(const std::string& tag, int settleMs) {
    if (!on_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const fs::path dir = fs::path(MG_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    RunTool("/usr/bin/import", {"-window", "root", (dir / ("tray_" + tag + ".png")).string()}, display_);
  }
  bool On() const { return on_; }

 private:
  std::string display_;
  bool on_ = false;
};

// The tray's texts of one language during an outage.
struct OutageLanguage {
  const char* tag;
  const char* languageFile;
  const char* onBattery;
  const char* critical;  // the tooltip without the time left
  const char* watching;
  const char* shuttingDown;
};

const OutageLanguage kOutageLanguages[] = {
    {"en", "\\languageENG.dll", "UPS monitor: mains failure, running on battery",
     "UPS monitor: critical, shutdown in ", "UPS monitor: connected, watching the mains",
     "UPS monitor: the computer is being shut down"},
    {"de", "\\languageGER.dll", "USV-Monitor: Netzausfall, Betrieb \u00fcber die Batterie",
     "USV-Monitor: kritisch, Herunterfahren in ", "USV-Monitor: verbunden, Netz wird \u00fcberwacht",
     "USV-Monitor: der Computer wird heruntergefahren"},
};

class TrayOutageE2E : public TrayE2E, public ::testing::WithParamInterface<OutageLanguage> {};

// The tray follows a rehearsed outage, in each language (one test each, so
// that they run side by side): on battery when the mains fail, critical
// with the time left counting down each second, back to on battery when the
// critical state ends and to the connected picture when the mains return;
// and, with an alarm that runs out, the shutdown until the critical state
// ends.
TEST_P(TrayOutageE2E, OutageShowsInTheTrayAndCountsDown) {
  const OutageLanguage& l = GetParam();
  Screenshots shots(Display());
  std::string seen;
  // The first start stores every setting at its first-run value.
  ASSERT_TRUE(RunWithIcon([](ChildProcess&) { return true; }, &seen)) << seen;
  {
    NetworkSim sim;
    ASSERT_TRUE(sim.Start(Root(), {}, "COM2")) << sim.proc.Seen();
    StoreCriticalAlarmSettings(Root(), {{"txtCriticalAlarmTime", "2"},
                                        {"cmbCOMPorts", "COM2"},
                                        {"language", l.languageFile}});
    if (shots.On()) StoreEarlierOutages(Root());
    const bool followed = RunWithIcon(
        [&](ChildProcess& app) {
          if (!app.WaitFor(std::string(" icon 3 (shown) ") + l.watching, 15000)) return false;
          const std::string icon = FindIconWindow(Display());
          EXPECT_TRUE(sim.proc.Send("mains off\n"));
          EXPECT_TRUE(app.WaitFor(std::string(" icon 5 (shown) ") + l.onBattery + "\n", 10000));
          shots.Tooltip(icon, std::string(l.tag) + "_on_battery");
          if (shots.On()) {
            // The main window on its Monitoring tab, with the status box
            // (opened now: the critical state blocks the icon's clicks).
            RunTool("/usr/bin/xdotool", {"mousemove", "--window", icon, "10", "10", "click",
                                         "--repeat", "2", "1"}, Display());
            shots.Take(std::string(l.tag) + "_window", 3000);
            // UPS Settings and Firmware, locked while tray monitoring is on;
            // then Monitoring.
            for (const char* tab :
                 {"settings_locked", "firmware_locked", "", "monitoring_tab_on_battery"}) {
              RunTool("/usr/bin/xdotool", {"key", "ctrl+Tab"}, Display());
              if (*tab) shots.Take(std::string(l.tag) + "_" + tab, 1000);
            }
          }
          EXPECT_TRUE(sim.proc.Send("critical on\n"));
          const std::string critical = std::string(" icon 6 (shown) ") + l.critical;
          EXPECT_TRUE(app.WaitFor(critical + "2:0", 10000));
          // It counts down: a few seconds on, under two minutes are left.
          const std::size_t first = app.Seen().rfind(critical);
          EXPECT_TRUE(app.WaitFor(critical + "1:59\n", 6000, first));
          shots.Tooltip(icon, std::string(l.tag) + "_critical");
          shots.Take(std::string(l.tag) + "_monitoring_tab_critical", 0);
          EXPECT_TRUE(sim.proc.Send("critical off\n"));
          EXPECT_TRUE(app.WaitFor(std::string(" icon 5 (shown) ") + l.onBattery + "\n", 10000,
                                  first));
          EXPECT_TRUE(sim.proc.Send("mains on\n"));
          const std::size_t back = app.Seen().rfind(" icon 5 ");
          const bool mainsBack =
              app.WaitFor(std::string(" icon 3 (shown) ") + l.watching, 10000, back);
          if (shots.On()) {
            // The window, free again, and its History tab with the outage
            // just rehearsed.
            shots.Take(std::string(l.tag) + "_after_outage", 1500);
            const std::string window = FindMainWindow(Display());
            CloseMessageWindows(Display(), window, icon);
            // The first tab is clicked, then the wheel turned over the tab
            // bar to the last one: the message windows on top keep the
            // keyboard, and where the History tab lies depends on the
            // language.
            RunTool("/usr/bin/xdotool", {"mousemove", "--window", window, "30", "22", "click", "1",
                                         "click", "--repeat", "5", "--delay", "100", "5"},
                    Display());
            shots.Take(std::string(l.tag) + "_history_after_outage", 1500);
          }
          return mainsBack;
        },
        &seen);
    EXPECT_TRUE(followed) << seen;

    // A critical alarm of 0 minutes runs out on its third second: the tray
    // shows the shutdown (a dry run records the request) until CD returns.
    StoreCriticalAlarmSettings(Root(), {{"txtCriticalAlarmTime", "0"},
                                        {"cmbCOMPorts", "COM2"},
                                        {"language", l.languageFile}});
    const bool shutDown = RunWithIcon(
        [&](ChildProcess& app) {
          if (!app.WaitFor(std::string(" icon 3 (shown) ") + l.watching, 15000)) return false;
          const std::string icon = FindIconWindow(Display());
          EXPECT_TRUE(sim.proc.Send("critical on\n"));
          EXPECT_TRUE(app.WaitFor(std::string(" icon 7 (shown) ") + l.shuttingDown + "\n", 15000));
          shots.Tooltip(icon, std::string(l.tag) + "_shutdown");
          // The request goes out after the notice's pause.
          const fs::path record = Root() / "shutdown-requests.log";
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
          while (!fs::exists(record) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          EXPECT_TRUE(fs::exists(record));
          EXPECT_TRUE(sim.proc.Send("critical off\n"));
          const std::size_t down = app.Seen().rfind(" icon 7 ");
          return app.WaitFor(std::string(" icon 3 (shown) ") + l.watching, 10000, down);
        },
        &seen);
    EXPECT_TRUE(shutDown) << seen;
    EXPECT_EQ(sim.proc.Stop(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TrayOutageE2E, ::testing::ValuesIn(kOutageLanguages),
                         [](const auto& info) { return std::string(info.param.tag); });

}  // namespace
}  // namespace mg
