// Two sessions in one process, each on its own line to its own simulated
// UPS and both on one virtual clock: what one knows about its link, its
// configuration read and its firmware image never shows on the other.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configuration/read_configuration.h"
#include "configuration/ups_parameters.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_firmware.h"
#include "firmware/upgrade_protocol.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "platform/strings_table.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/version_gates.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/session.h"
#include "sim/lib/simulated_ups.h"
#include "sim/lib/upgrade_image_file.h"
#include "support/language.h"
#include "tests/fake_front_end.h"

namespace mg::test {
namespace {

// One program with its own port and its own UPS.
struct Side {
  Side(VirtualPump& pump, LanguageStrings& strings, sim::UpsConfig config)
      : link(pump), session(front.Platform(pump, link, strings)), ups(pump, link, std::move(config)) {
    for (int n = 1; n <= 9; ++n) main.cmbCOMPorts.AddItem("COM" + std::to_string(n));
    (void)main.cmbCOMPorts.SetListIndex(0);
    // Each session names its language table as it starts; both use this one.
    ctx.texts.programDirectory = "/prog";
  }
  std::vector<std::string> Commands() const { return ups.Log().Commands(); }

  LoopbackSerial link;
  FakeFrontEnd front;
  Session session;
  frmMain& main = session.MainWindow();
  AppContext& ctx = session.Context();
  sim::SimulatedUps ups;
};

class SessionState : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string table;
    for (int id = 1; id < 4000; ++id) table += std::to_string(id) + " = [" + std::to_string(id) + "]\n";
    strings.SetFile("/prog/lang/english.lang", table);
  }

  std::unique_ptr<Side> MakeSide(const std::string& firmware, bool bootLoader = false) {
    sim::UpsConfig config;
    config.firmware = firmware;
    config.bootLoader = bootLoader;
    return std::make_unique<Side>(pump, strings, std::move(config));
  }

  VirtualPump pump;
  MemoryLanguageStrings strings;
};

// An exchange running on one session (a timer fires inside its reply wait)
// neither holds off a non-forced command of the other nor changes the
// length the other's echo wait counts on.
TEST_F(SessionState, AnExchangeOnOneSessionDoesNotHoldTheOther) {
  auto a = MakeSide("02.07");
  auto b = MakeSide("02.07");
  ASSERT_TRUE(a->link.Open("COM1").ok());
  ASSERT_TRUE(b->link.Open("COM1").ok());
  a->main.txtFirmware_Version.SetText("USV 02.07");  // as identified: the long read

  std::int32_t aInside = -1, bInside = -1;
  bool bSent = false;
  int timer = 0;
  // "#READ" takes 150 ms to send; the timer fires while A waits for its reply.
  timer = pump.StartTimer(160, [&] {
    pump.StopTimer(timer);
    aInside = a->ctx.link.commandsInProgress;
    bInside = b->ctx.link.commandsInProgress;
    bSent = SendUpsCommand(b->ctx, kCmdProbe, false);
  });
  EXPECT_TRUE(SendUpsCommand(a->ctx, kCmdReadAll, false));
  EXPECT_EQ(aInside, 1);
  EXPECT_EQ(bInside, 0);
  EXPECT_TRUE(bSent) << "B's command was held off by A's exchange";
  EXPECT_EQ(b->Commands(), std::vector<std::string>{"@#"});
  EXPECT_EQ(a->Commands(), std::vector<std::string>{"#READ"});
  EXPECT_EQ(a->ctx.link.lastSentLength, 5);
  EXPECT_EQ(b->ctx.link.lastSentLength, 2);
  EXPECT_EQ(ReplyBytes(a->ctx.link, SameLengthReply), 5);
  EXPECT_EQ(ReplyBytes(b->ctx.link, SameLengthReply), 2);
  EXPECT_EQ(a->ctx.link.commandsInProgress, 0);
  EXPECT_EQ(b->ctx.link.commandsInProgress, 0);
}

// Each session's gates follow the firmware of its own UPS: the same
// command is built for each firmware, and the first connection of one
// leaves the other's still to come.
TEST_F(SessionState, EachSessionGatesByTheFirmwareOfItsOwnUps) {
  auto newer = MakeSide("02.07");
  auto older = MakeSide("01.90");
  ASSERT_TRUE(ConnectUps(newer->ctx, false));
  EXPECT_EQ(newer->ctx.link.connectedOnce, 1);
  EXPECT_EQ(older->ctx.link.connectedOnce, 0);
  ASSERT_TRUE(ConnectUps(older->ctx, false));

  EXPECT_TRUE(FirmwareVersionAtLeast(newer->ctx.link, kGate0207));
  EXPECT_FALSE(FirmwareVersionAtLeast(older->ctx.link, kGate0200));
  BuiltCommand read;
  ASSERT_TRUE(BuildUpsCommand(newer->ctx, kCmdReadAll, read));
  EXPECT_EQ(read.wire, "#READ");
  ASSERT_TRUE(BuildUpsCommand(older->ctx, kCmdReadAll, read));
  EXPECT_EQ(read.wire, "#");
  EXPECT_EQ(BatteryMatchRuleForFirmware(newer->ctx.link), BatteryMatchRule::A);
  EXPECT_EQ(BatteryMatchRuleForFirmware(older->ctx.link), BatteryMatchRule::C);

  // A configuration read on one session is not one on the other.
  EXPECT_TRUE(ReadUpsConfiguration(newer->ctx, false));
  EXPECT_TRUE(newer->ctx.configuration.configReadDone);
  EXPECT_FALSE(older->ctx.configuration.configReadDone);
}

// A boot loader on one line is no boot loader on the other, and the "too
// old" notice is once per session, not once per process.
TEST_F(SessionState, BootModeAndItsOncePerRunNoticeBelongToOneSession) {
  auto normal = MakeSide("02.07");
  auto boot = MakeSide("01.90", true);
  auto boot2 = MakeSide("01.90", true);
  ASSERT_TRUE(ConnectUps(normal->ctx, false));
  ASSERT_TRUE(ConnectUps(boot->ctx, false));
  EXPECT_FALSE(normal->ctx.link.bootMode);
  EXPECT_TRUE(boot->ctx.link.bootMode);

  auto notices = [](const Side& s) {
    int n = 0;
    for (const auto& box : s.front.dialogs.boxes) n += box.text == "[1056]";
    return n;
  };
  ASSERT_TRUE(ConnectUps(boot->ctx, false));
  EXPECT_EQ(notices(*boot), 1);
  ASSERT_TRUE(ConnectUps(boot2->ctx, false));
  EXPECT_EQ(notices(*boot2), 1) << "the other session's notice kept this one from showing";
  EXPECT_TRUE(boot2->ctx.link.bootMode);
  EXPECT_FALSE(normal->ctx.link.bootMode);
}

// An image read for one session is not there for the other, and a cancel
// pressed on one does not reach the other's upgrade.
TEST_F(SessionState, AnImageAndACancelBelongToOneSession) {
  auto a = MakeSide("02.07");
  auto b = MakeSide("02.07");
  ASSERT_EQ(BuildFirmwareImage(sim::ImageFileBytes(), a->ctx.upgrade.FirmwareImage,
                               a->ctx.upgrade.ImageSum, a->ctx.upgrade.UpgradeBlocks),
            ImageReadStatus::Ok);
  cmdCancelUpgrade_Click(a->ctx);
  EXPECT_TRUE(a->ctx.upgrade.upgradeCancel);
  EXPECT_FALSE(b->ctx.upgrade.upgradeCancel);

  EXPECT_TRUE(b->ctx.upgrade.UpgradeBlocks.empty());
  EXPECT_EQ(RunUpgradeProtocol(b->ctx), UpgradeOutcome::NotConnected);
  EXPECT_TRUE(b->Commands().empty()) << "B had no image to send";
  EXPECT_FALSE(b->ctx.link.upgradeInProgress);
}

}  // namespace
}  // namespace mg::test
