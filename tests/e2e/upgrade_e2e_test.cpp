// A whole firmware upgrade over a real pseudo-terminal: the program's
// upgrade dialogue on the POSIX serial link and a real-time pump, against
// the simulator program at full speed. The simulator's log must confirm
// all 2048 blocks and the image sum the program computed, and the restart
// into the new firmware.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/bench_common.h"
#include "firmware/firmware_fixture.h"

namespace mg {
namespace {

TEST(UpgradeE2E, WholeImageReachesTheSimulatorProgramOverAPty) {
  if (std::string(MG_SIM_PATH).empty()) GTEST_SKIP() << "simulator not built";
  const TempRoot temp("mg-upgrade-e2e");
  ASSERT_FALSE(temp.Path().empty());
  ChildProcess sim;
  ASSERT_TRUE(bench::StartSimulator(sim, "upgrade_e2e", MG_SIM_PATH, temp.Path(),
                                    {"--full-speed", "--firmware", "02.00", "--upgrade-to", "02.07"}));
  test::ImageFiles files;
  UpgradeState image;
  ASSERT_EQ(ReadFirmwareImage(image, files.Write("fw.bin", test::ImageFileBytes())), ImageReadStatus::Ok);
  const auto& s = image.ImageSum;
  char sum[9];
  std::snprintf(sum, sizeof sum, "%02X%02X%02X%02X", s[0], s[1], s[2], s[3]);

  UpgradeOutcome outcome;
  int refreshes = 0;
  {
    bench::BenchRig rig(temp.Path().string());
    rig.ctx.hooks.readBatteryStatus = [](bool) { return 0; };
    rig.ctx.hooks.readResetBatteryStatus = [](bool) { return 0; };
    rig.ctx.hooks.refreshMainForm = [&] { ++refreshes; };
    rig.ctx.upgrade = image;
    outcome = RunUpgradeProtocol(rig.ctx);
    EXPECT_EQ(rig.main.labProzent.Caption(), "100.0");
    ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
    EXPECT_NE(rig.dialogs.Last().text.find("Upgrade complete"), std::string::npos)
        << rig.dialogs.Last().text;
  }
  EXPECT_EQ(outcome, UpgradeOutcome::Completed);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(sim.Stop(), 0);

  const std::string log = ReadText(temp.Path() / "sim.log");
  EXPECT_EQ(CountOf(log, " written: sendit"), 2047);
  EXPECT_EQ(CountOf(log, "resend"), 0) << "no block was refused";
  EXPECT_NE(log.find(std::string("last block: endeok; Upgrade complete: 2048 blocks written, image sum ") +
                     sum + " OK."),
            std::string::npos)
      << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  EXPECT_NE(log.find("restart: normal firmware 02.07"), std::string::npos);
}

}  // namespace
}  // namespace mg
