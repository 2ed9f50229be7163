// The real program reads the configuration of the simulator program on a
// pseudo-terminal when its window first becomes active, and the battery
// values it read land in the machine's settings store.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/child_process.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

TEST(ReadWriteE2E, ProgramReadsTheSimulatorsConfigurationIntoTheStore) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const TempRoot temp("mg-readwrite-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();

  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH,
                        {"--root", root.string(), "--port", "COM1", "--firmware", "02.07",
                         "--set", "CTL=-5", "--set", "TMP=31", "--set", "CCD=12", "--set",
                         "RCH=200", "--log", (root / "sim.log").string()},
                        {}));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                        {"MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                         "MAINSGUARD_VERBOSE=1",
                         "QT_QPA_PLATFORM=offscreen"}));
  // The start-up connection, then the first activation's connection and
  // the read (probe, identity, two read commands): a few seconds at 30 ms
  // per character. "#RHDM" is the last command of the read.
  const bool read = app.WaitFor("picture 2", 15000);
  EXPECT_TRUE(read) << app.Seen();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool mirrored = false;
  while (read && !mirrored && std::chrono::steady_clock::now() < end) {
    SqliteRegistry store(root.string());
    // The battery status queries of the first connection store
    // "upsResetBatteryStatus" already; the read's own values come later.
    mirrored = ReadRegistryValue(store, kHkeyLocalMachine, kConfigurationKey,
                                 "upsRemainCurrentHigh") == "200";
    if (!mirrored) usleep(100000);
  }
  EXPECT_TRUE(mirrored) << app.Seen();
  EXPECT_EQ(app.Stop(), 0);
  EXPECT_EQ(sim.Stop(), 0);

  SqliteRegistry store(root.string());
  auto value = [&](const char* name) {
    return ReadRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, name);
  };
  EXPECT_EQ(value("upsFirmware"), "USV 02.07");
  EXPECT_EQ(value("upsBatteryCTL"), "-5");
  EXPECT_EQ(value("upsBatteryTemp"), "31");
  EXPECT_EQ(value("upsChargeCountDown"), "12");
  EXPECT_EQ(value("upsRemainCurrentHigh"), "200");
}

}  // namespace
}  // namespace mg
