// The real program connects at start-up to the simulator program on a
// pseudo-terminal linked as COM1 under a fresh machine root, and shows the
// connected state (its status bar, printed with MAINSGUARD_VERBOSE).
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/child_process.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

TEST(ConnectE2E, ProgramConnectsToTheSimulatorAtStartUp) {
  if (std::string(MG_APP_PATH).empty() || std::string(MG_SIM_PATH).empty()) {
    GTEST_SKIP() << "program or simulator not built";
  }
  const TempRoot temp("mg-connect-e2e");
  ASSERT_FALSE(temp.Path().empty());
  const fs::path& root = temp.Path();
  const fs::path simLog = root / "sim.log";

  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH,
                        {"--root", root.string(), "--port", "COM1", "--log", simLog.string()}, {}));
  ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                        {"MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                         "MAINSGUARD_VERBOSE=1",
                         "QT_QPA_PLATFORM=offscreen"}));
  // Probe, read and identity at 19200 baud with 30 ms per character take
  // about half a second; the program's start-up comes on top.
  EXPECT_TRUE(app.WaitFor("| picture 2 ", 15000)) << app.Seen();
  EXPECT_EQ(app.Stop(), 0);
  // The orderly end closes the port and shows the disconnected state.
  const size_t connected = app.Seen().find("| picture 2 ");
  EXPECT_NE(app.Seen().find("| picture 1 ", connected), std::string::npos) << app.Seen();
  EXPECT_EQ(sim.Stop(), 0);

  const std::string log = ReadText(simLog);
  const size_t probe = log.find("\"@#\"");
  const size_t read = log.find("\"#\"", probe == std::string::npos ? 0 : probe);
  const size_t identity = log.find("\"@swrd\"", read == std::string::npos ? 0 : read);
  EXPECT_NE(probe, std::string::npos) << log;
  EXPECT_NE(read, std::string::npos) << log;
  EXPECT_NE(identity, std::string::npos) << log;
}

}  // namespace
}  // namespace mg
