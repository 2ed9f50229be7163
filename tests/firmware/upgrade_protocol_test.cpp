// The upgrade dialogue against the simulated UPS in virtual time: complete
// transfers, resend and silence at a block, cancel, the program ending, a
// line change, a lost port, and the start request's answers.
#include <gtest/gtest.h>

#include "settings/settings_records.h"
#include "firmware_fixture.h"

namespace mg::test {
namespace {

struct CompleteCase {
  const char* name;
  bool bootLoader;  // the UPS already waits in its boot loader
  int gapMs;        // pause between a block's echo, verdict and closing text
};

class CompleteUpgrade : public FirmwareTest, public ::testing::WithParamInterface<CompleteCase> {};

TEST_P(CompleteUpgrade, SendsEveryBlockOnceShowsTheUpsTextAndRestartsOnTheNewFirmware) {
  sim::UpsConfig cfg;
  cfg.firmware = "02.00";
  cfg.upgradeTo = "02.07";
  cfg.bootLoader = GetParam().bootLoader;
  cfg.blockGapMs = GetParam().gapMs;
  // Without a pause the answers run into each other: a read can end inside
  // "sendit", and the echo of "#upgr" can still be on its way when
  // "@uprd#" goes out.
  if (GetParam().gapMs == 0) cfg.replyLatencyMs = 0;
  EXPECT_EQ(Upgrade(cfg), UpgradeOutcome::Completed);

  const auto blocks = BlocksReceived();
  ASSERT_EQ(blocks.size(), 2048u);
  for (int k = 0; k < 2048; ++k) ASSERT_EQ(blocks[static_cast<std::size_t>(k)], k);
  ASSERT_EQ(dialogs.boxes.size(), 1u) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconInformation);
  const std::string& text = dialogs.Last().text;
  EXPECT_EQ(text.rfind(S(1053) + "\rUpgrade complete: 2048 blocks written, image sum ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '.') << "the text is shown without its padding";

  const auto commands = SimCommands();
  EXPECT_EQ(commands.back(), "@nwst#");
  EXPECT_TRUE(SimGot("@uprd#"));
  pump.RunFor(2000);
  EXPECT_FALSE(ups->Device().BootLoader());
  EXPECT_EQ(ups->Device().Firmware(), "02.07");
  EXPECT_EQ(main.ProgressBar.Value(), 2047);
  EXPECT_EQ(main.labProzent.Caption(), "100.0");
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(ctx.link.upgradeInProgress);
  EXPECT_EQ(ctx.link.commandsInProgress, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, CompleteUpgrade,
                         ::testing::Values(CompleteCase{"NormalFirmware", false, 30},
                                           CompleteCase{"BootLoader", true, 30},
                                           CompleteCase{"TextWithoutPause", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults at block 10 and what the program does about them.
struct BlockFaultCase {
  const char* name;
  sim::BlockFault fault;
  std::vector<int> answers;         // to message 1052, in order
  UpgradeOutcome outcome;
  int arrivalsOf10;                 // how often block 10 reached the UPS
  std::vector<int> boxes;           // language ids of the boxes, in order
};

class BlockFaults : public FirmwareTest, public ::testing::WithParamInterface<BlockFaultCase> {};

TEST_P(BlockFaults, TheRejectedBlockGoesAgainAndIsNeverSkipped) {
  const BlockFaultCase& c = GetParam();
  sim::UpsConfig cfg;
  cfg.firmware = "02.00";
  cfg.upgradeTo = "02.07";
  cfg.blockFaults = {c.fault};
  dialogs.answers.assign(c.answers.begin(), c.answers.end());
  StartSim(cfg);
  // The bar as each arrival of blocks 10 and 11 finds it.
  std::vector<int> barAt10;
  ups->Device().Log().SetSink([&](const sim::LogEntry& e) {
    if (e.kind != sim::LogEntry::Kind::Block) return;
    const auto index = std::stoul(e.bytes.substr(0, 8), nullptr, 16) / 64;
    if (index == 10 || index == 11) barAt10.push_back(main.ProgressBar.Value());
  });
  EXPECT_EQ(Upgrade(cfg), c.outcome);
  const auto blocks = BlocksReceived();
  EXPECT_EQ(Count(blocks, 10), c.arrivalsOf10);
  // Block 10 is followed only by itself or block 11: nothing is skipped.
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
    ASSERT_LE(blocks[i + 1], blocks[i] + 1) << "after arrival " << i;
  const bool completed = c.outcome == UpgradeOutcome::Completed;
  EXPECT_EQ(Count(blocks, 11), completed ? 1 : 0);
  pump.RunFor(2000);
  EXPECT_EQ(ups->Device().Firmware(), completed ? "02.07" : "02.00");
  EXPECT_EQ(ups->Device().BootLoader(), !completed);

  ASSERT_EQ(dialogs.boxes.size(), c.boxes.size()) << ::testing::PrintToString(BoxTexts());
  for (std::size_t i = 0; i < c.boxes.size(); ++i)
    EXPECT_EQ(dialogs.boxes[i].text.rfind(S(c.boxes[i]), 0), 0u) << dialogs.boxes[i].text;
  if (!c.answers.empty()) {
    EXPECT_EQ(dialogs.boxes[0].flags, kMbRetryCancel | kMbIconError);
  }
  if (c.outcome == UpgradeOutcome::NoAnswer) {
    EXPECT_EQ(dialogs.Last().text, S(1054) + " 10");
  }
  if (completed) {
    // Block 10 is sent first after block 9; each send of it is shown
    // before the next goes.
    std::vector<int> expected(static_cast<std::size_t>(c.arrivalsOf10 + 1), 10);
    expected[0] = 9;
    EXPECT_EQ(barAt10, expected);
  }
  EXPECT_EQ(SimCommands().back(), "@nwst#") << "every outcome ends with the restart";
}

using K = sim::BlockFault::Kind;
INSTANTIATE_TEST_SUITE_P(
    AtBlock10, BlockFaults,
    ::testing::Values(
        BlockFaultCase{"ResendThreeTimes", {K::Resend, 10, 3}, {}, UpgradeOutcome::Completed, 4, {1053}},
        BlockFaultCase{"ResendFourTimesRetry", {K::Resend, 10, 4}, {kIdRetry},
                       UpgradeOutcome::Completed, 5, {1052, 1053}},
        BlockFaultCase{"ResendFourTimesCancel", {K::Resend, 10, 4}, {kIdCancel},
                       UpgradeOutcome::Refused, 4, {1052}},
        BlockFaultCase{"BadChecksumFourTimesRetry", {K::BadChecksum, 10, 4}, {kIdRetry},
                       UpgradeOutcome::Completed, 5, {1052, 1053}},
        BlockFaultCase{"SilentFourTimes", {K::Silent, 10, 4}, {}, UpgradeOutcome::Completed, 5, {1053}},
        BlockFaultCase{"SilentForGood", {K::Silent, 10, -1}, {}, UpgradeOutcome::NoAnswer, 5, {1054}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareTest, CancelDuringBlock100LetsItFinishThenStopsAndRestartsTheUps) {
  StartSim();
  // Pressed while the UPS takes in block 100.
  ups->Device().Log().SetSink([&](const sim::LogEntry& e) {
    if (e.kind == sim::LogEntry::Kind::Block && e.bytes.rfind("00001900", 0) == 0)
      main.cmdCancelUpgrade.Click();
  });
  EXPECT_EQ(Upgrade(), UpgradeOutcome::Cancelled);
  const auto blocks = BlocksReceived();
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back(), 100);
  EXPECT_EQ(Count(blocks, 101), 0);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{S(1051)});
  EXPECT_EQ(SimCommands().back(), "@nwst#");
  EXPECT_EQ(main.ProgressBar.Value(), 0) << "cancel puts the bar back";
  EXPECT_EQ(main.labProzent.Caption(), "0");
  EXPECT_EQ(refreshes, 1);
  pump.RunFor(2000);
  EXPECT_TRUE(ups->Device().BootLoader()) << "a half-written firmware does not start";
}

TEST_F(FirmwareTest, ProgramEndingLetsTheBlockOnTheLineFinishThenRestartsTheUpsAndClosesThePort) {
  StartSim();
  // What the program's end does (tray Exit, SIGTERM): set the flag and
  // unload the main window, whose close sequence leaves the port to a
  // running upgrade. It comes while block 100 is on the line.
  main.CloseSequence = [&] {
    if (!ctx.link.upgradeInProgress) DisconnectUps(ctx);
  };
  int timer = 0;
  bool exitedWhileWriting = false;
  ups->Device().Log().SetSink([&](const sim::LogEntry& e) {
    if (e.kind != sim::LogEntry::Kind::Block || e.bytes.rfind("000018C0", 0) != 0) return;  // 99
    timer = pump.StartTimer(120, [&] {
      pump.StopTimer(timer);
      exitedWhileWriting = link.OutputCount() > 0;
      ctx.ending = true;
      main.CloseSequence();
    });
  });
  EXPECT_EQ(Upgrade(), UpgradeOutcome::Ending);
  pump.RunFor(100);  // the UPS takes in what is on the line
  EXPECT_TRUE(exitedWhileWriting) << "the exit came while block 100 was still going out";
  const auto blocks = ups->Log().OfKind(sim::LogEntry::Kind::Block);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back().bytes.rfind("00001900", 0), 0u) << "block 100 arrived whole";
  EXPECT_EQ(blocks.back().bytes.size(), 152u);
  EXPECT_EQ(SimCommands().back(), "@nwst#");
  EXPECT_FALSE(link.IsOpen()) << "the upgrade closed the port it kept";
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(refreshes, 0) << "no window reload for a program that ends";
  EXPECT_FALSE(ctx.link.upgradeInProgress);
  EXPECT_EQ(ctx.link.commandsInProgress, 0);
}

TEST_F(FirmwareTest, LineChangeDuringTheTransferLeavesThePortToTheUpgrade) {
  sim::UpsConfig cfg;
  cfg.firmware = "02.00";
  StartSim(cfg);
  // The program's own line monitoring, with monitoring on: a CD change
  // would reconnect, unless an upgrade owns the line.
  ctx.settings.upsMonitoring = true;
  AtBlock(50, [&] { ups->SetCd(false); });
  AtBlock(60, [&] { ups->SetCd(true); });
  const int opensBefore = link.OpenCount();
  EXPECT_EQ(Upgrade(), UpgradeOutcome::Completed);
  ctx.settings.upsMonitoring = false;
  EXPECT_EQ(link.OpenCount(), opensBefore + 1) << "only the upgrade's own connection";
  EXPECT_EQ(BlocksReceived().size(), 2048u);
  pump.RunFor(2000);
  EXPECT_EQ(ups->Device().Firmware(), "02.07") << "the image arrived whole";
}

TEST_F(FirmwareTest, TimerQueriesGiveWayWhileTheUpgradeRuns) {
  StartSim();
  bool refused = false;
  AtBlock(20, [&] { refused = !SendUpsCommand(ctx, kCmdBatteryStatus, false); });
  EXPECT_EQ(Upgrade(), UpgradeOutcome::Completed);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(SimGot("#BCR?"));  // the first connection's own query is a stub here
  EXPECT_EQ(ctx.link.commandsInProgress, 0);
}

TEST_F(FirmwareTest, PortLostMidTransferIsReportedWithTheBlock) {
  StartSim();
  AtBlock(200, [&] { link.Close(); });
  EXPECT_EQ(Upgrade(), UpgradeOutcome::LineLost);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{S(2302) + " 201"});
  EXPECT_EQ(dialogs.Last().flags, kMbOk | kMbIconError);
  EXPECT_EQ(main.MousePointer(), kPointerDefault);
  EXPECT_FALSE(ctx.link.upgradeInProgress);
  EXPECT_EQ(ctx.link.commandsInProgress, 0);
}

TEST_F(FirmwareTest, FailedConnectionSendsNoUpgradeCommandAndNoRestart) {
  sim::UpsConfig cfg;
  cfg.replyFaults.push_back({sim::ReplyFault::Kind::Silent, "", 0, -1});
  EXPECT_EQ(Upgrade(cfg), UpgradeOutcome::NotConnected);
  EXPECT_FALSE(SimGot("#upgr"));
  EXPECT_FALSE(SimGot("@nwst#"));
  ASSERT_EQ(dialogs.boxes.size(), 1u) << "the connection's own message";
  EXPECT_EQ(dialogs.Last().text.rfind(S(1001), 0), 0u);
  EXPECT_EQ(refreshes, 0);
  EXPECT_FALSE(ctx.link.upgradeInProgress);
  EXPECT_EQ(ctx.link.commandsInProgress, 0);
}

// The start request: "sendit" may come in any of the four answers examined.
struct StartCase {
  const char* name;
  ScriptedDevice::Parts answer;  // to "@uprd#"
  bool started;
};

class StartRequest : public FirmwareTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartRequest, SenditInAnyOfFourAnswersStartsTheTransfer) {
  ScriptedDevice& dev = StartScripted();
  dev.answers["@#"] = {{0, "\r\n"}, {30, "?err02\r\n"}};
  dev.answers["#"] = {{0, std::string(58, 'r')}};
  dev.answers["@uprd#"] = GetParam().answer;
  ctx.link.connectedOnce = 1;  // no identity read: this device knows only the above
  ASSERT_EQ(ReadFirmwareImage(ctx.upgrade, goodImage), ImageReadStatus::Ok);

  // The device never answers a block: a started transfer ends with 1054.
  const UpgradeOutcome outcome = RunUpgradeProtocol(ctx);
  EXPECT_EQ(outcome, GetParam().started ? UpgradeOutcome::NoAnswer : UpgradeOutcome::NoStart);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.Last().text, GetParam().started ? S(1054) + " 0" : S(1050));
  const UpgradeBlock& first = ctx.upgrade.UpgradeBlocks[0];
  const std::string block0 = BytesToHex(first.data(), first.size());
  // Blocks carry no CR: they reach the device's line together with "@nwst#".
  const std::string& last = dev.received.back();
  EXPECT_EQ(last.size() >= 6 && last.compare(last.size() - 6, 6, "@nwst#") == 0, true) << last;
  EXPECT_EQ(last.rfind(block0, 0) == 0, GetParam().started);
}

const std::string kWait = "\r\nwait\r\n";  // 8 bytes without "sendit"
INSTANTIATE_TEST_SUITE_P(
    Answers, StartRequest,
    ::testing::Values(
        StartCase{"InTheEcho", {{0, "@uprd#sendit\r\n"}}, true},
        StartCase{"InTheFourth", {{0, "@uprd#"}, {100, kWait}, {200, kWait}, {300, "sendit\r\n"}}, true},
        StartCase{"InTheFifth",
                  {{0, "@uprd#"}, {100, kWait}, {200, kWait}, {300, kWait}, {400, "sendit\r\n"}},
                  false},
        StartCase{"Never", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mg::test
