// The firmware upgrade dialogue, driven as the program drives it: "#upgr",
// "@uprd#", 152-character blocks without CR or pacing, "@nwst#".
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sim_fixture.h"

namespace mg::sim::test {
namespace {

std::uint32_t Sum32(const std::uint8_t* p, size_t n) {
  std::uint32_t s = 0;
  for (size_t i = 0; i + 4 <= n; i += 4)
    s += (std::uint32_t{p[i]} << 24) | (std::uint32_t{p[i + 1]} << 16) | (std::uint32_t{p[i + 2]} << 8) | p[i + 3];
  return s;
}
void PutBe(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The 2048 block texts of a random image: offset, length 64, data, record
// sum; the last block's last four data bytes carry the image sum.
std::vector<std::string> MakeBlocks(unsigned seed) {
  std::vector<std::uint8_t> image(131072);
  std::mt19937 rng(seed);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());
  std::fill(image.end() - 16, image.end(), 0);
  const std::uint32_t imageSum = Sum32(image.data(), image.size());
  std::vector<std::string> blocks;
  for (std::uint32_t k = 0; k < 2048; ++k) {
    std::uint8_t rec[76] = {};
    PutBe(rec, 64 * k);
    PutBe(rec + 4, 64);
    std::copy(image.begin() + 64 * k, image.begin() + 64 * (k + 1), rec + 8);
    if (k == 2047) PutBe(rec + 68, imageSum);
    PutBe(rec + 72, Sum32(rec, 72));
    std::string hex;
    for (std::uint8_t b : rec) {
      hex += "0123456789ABCDEF"[b >> 4];
      hex += "0123456789ABCDEF"[b & 15];
    }
    blocks.push_back(hex);
  }
  return blocks;
}

struct Upgrader : Line {
  using Line::Line;
  // Sends, waits for the echo, and examines up to one further 8-byte answer.
  std::string Answer(std::string_view text, bool block) {
    Send(text, !block, !block);
    std::string a = Wait(static_cast<int>(text.size()), 1200) ? link.ReadAll() : "";
    if (!Contains(a, "sendit") && !Contains(a, "resend") && !Contains(a, "endeok"))
      a = Wait(8, 1200) ? link.ReadAll() : "";
    return a;
  }
  void Start() {
    Send("#upgr");
    pump.Sleep(2000);
    ASSERT_TRUE(Contains(Answer("@uprd#", false), "sendit"));
  }
};

TEST(Upgrade, BlocksAreCheckedAndFaultsAnswerResendOrNothing) {
  const auto blocks = MakeBlocks(1);
  UpsConfig cfg;
  cfg.blockFaults = {{BlockFault::Kind::BadChecksum, 1, 1},
                     {BlockFault::Kind::Resend, 2, 2},
                     {BlockFault::Kind::Silent, 3, 1}};
  Upgrader u(cfg);
  u.Start();
  EXPECT_TRUE(u.ups->Device().BootLoader());
  EXPECT_TRUE(Contains(u.Answer(blocks[0], true), "sendit"));
  EXPECT_TRUE(Contains(u.Answer(blocks[1], true), "resend"));
  EXPECT_TRUE(Contains(u.Answer(blocks[1], true), "sendit"));
  EXPECT_TRUE(Contains(u.Answer(blocks[2], true), "resend"));
  EXPECT_TRUE(Contains(u.Answer(blocks[2], true), "resend"));
  EXPECT_TRUE(Contains(u.Answer(blocks[2], true), "sendit"));
  EXPECT_EQ(u.Answer(blocks[3], true), "") << "silent at block 3: no echo, no answer";
  EXPECT_TRUE(Contains(u.Answer(blocks[3], true), "sendit"));
  std::string damaged = blocks[4];
  damaged[100] = damaged[100] == 'A' ? 'B' : 'A';
  EXPECT_TRUE(Contains(u.Answer(damaged, true), "resend"));
  EXPECT_TRUE(Contains(u.Answer(blocks[4], true), "sendit"));
  EXPECT_EQ(u.ups->Device().Upgrade().AcceptedCount(), 5);
  EXPECT_EQ(u.ups->Log().OfKind(LogEntry::Kind::Block).size(), 10u);

  // Restart with a half-written firmware: the UPS stays in its boot loader.
  u.pump.Sleep(1000);
  EXPECT_EQ(u.Exchange("@nwst#", 6, 1200), "@nwst#");
  u.pump.Sleep(1500);
  EXPECT_TRUE(Contains(u.Exchange("@#", 10, 1000), "err000"));
}

TEST(Upgrade, CompleteTransferEndsWithEndeokTextAndRestartsOnTheNewFirmware) {
  const auto blocks = MakeBlocks(2);
  UpsConfig cfg;
  cfg.firmware = "02.00";
  cfg.upgradeTo = "02.07";
  Upgrader u(cfg);
  int memoryChanges = 0;  // the new version is what the UPS keeps
  u.ups->Device().SetMemoryListener([&] { ++memoryChanges; });
  u.Start();
  for (int k = 0; k < 2047; ++k) ASSERT_TRUE(Contains(u.Answer(blocks[k], true), "sendit")) << k;
  const std::string last = u.Answer(blocks[2047], true);
  ASSERT_TRUE(Contains(last, "endeok")) << last;
  // The program empties its buffer, then waits for the 110-byte text.
  u.link.DiscardInput();
  ASSERT_TRUE(u.Wait(110, 1200));
  const std::string text = u.link.ReadAll();
  EXPECT_EQ(text.size(), 110u);
  EXPECT_TRUE(Contains(text, "complete")) << text;

  u.pump.Sleep(1000);
  EXPECT_EQ(u.Exchange("@nwst#", 6, 1200), "@nwst#");
  u.pump.Sleep(1000);
  EXPECT_FALSE(u.ups->Device().BootLoader());
  EXPECT_EQ(memoryChanges, 1);
  EXPECT_TRUE(Contains(u.Exchange("@#", 10, 1000), "err02"));
  EXPECT_TRUE(Contains(u.Exchange("@swrd", 39), "V:02.07"));
}

TEST(Upgrade, DeviceThatDisappearsAtABlockSendsPartOfItsEchoThenNothing) {
  const auto blocks = MakeBlocks(3);
  UpsConfig cfg;
  cfg.disappearAtBlock = 1;
  cfg.disappearAtBlockKeepBytes = 20;
  Upgrader u(cfg);
  u.Start();
  EXPECT_TRUE(Contains(u.Answer(blocks[0], true), "sendit"));
  u.Send(blocks[1], false, false);
  EXPECT_FALSE(u.Wait(152, 1200));
  EXPECT_EQ(u.link.ReadAll(), blocks[1].substr(0, 20));
  EXPECT_TRUE(u.ups->Device().Gone());
  // Nothing after it: neither the block again nor the restart.
  EXPECT_EQ(u.Answer(blocks[1], true), "");
  EXPECT_EQ(u.Exchange("@nwst#", 6, 1200), "");
  EXPECT_TRUE(u.ups->Device().BootLoader());
}

TEST(Upgrade, BootLoaderDoesNotStartAnUpgradeItWasNotAskedFor) {
  Line line;  // normal firmware: "@uprd#" is no command there
  EXPECT_TRUE(Contains(line.Exchange("@uprd#", 10), "err02"));
  UpsConfig old;
  old.firmware = "01.50";  // no upgrade before 02.00
  Line oldLine(old);
  EXPECT_TRUE(Contains(oldLine.Exchange("#upgr", 10), "err02"));
  EXPECT_FALSE(oldLine.ups->Device().BootLoader());
}

}  // namespace
}  // namespace mg::sim::test
