// The image file: which bytes are used, the pair exchange, the trailer, the
// three checksums and the block records; files refused before anything is
// sent; the open dialog.
#include <gtest/gtest.h>

#include "firmware_fixture.h"
#include "sim/lib/upgrade_receiver.h"
#include "shell/file_dialogs.h"

namespace mg::test {
namespace {

// Reads four bytes, most significant first, so that sums and offsets stored as bytes can be
// compared as plain numbers. The caller must have four readable bytes at p.
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t Be32(const std::array<std::uint8_t, 4>& a) { return Be32(a.data()); }

// Sums are checked here against hand-computed numbers, because the later tests use the same
// functions to work out what they expect.
TEST(Checksums, SumsWrapAndWeighEachBytePosition) {
  const std::vector<std::uint8_t> ff(300, 0xFF);  // 300 * 255 = 76500 = 65536 + 10964
  EXPECT_EQ((ByteSum16(ff.data(), ff.size())), (std::array<std::uint8_t, 2>{0x2A, 0xD4}));
  // Eight bytes make two words of 0xFFFFFFFF. Their sum is 0x1FFFFFFFE, and dropping the carry
  // leaves 0xFFFFFFFE.
  EXPECT_EQ(Be32(WordSum32(ff.data(), 8)), 0xFFFFFFFEu) << "two words of all ones wrap";
  EXPECT_EQ(ByteSwap32(0x0001FFF0), (std::array<std::uint8_t, 4>{0x00, 0x01, 0xFF, 0xF0}));

  // A record that is all zeros sums to 0; one data byte up by 1 moves the
  // sum by 256^(3 - position mod 4).
  std::array<std::uint8_t, 76> rec{};
  EXPECT_EQ(Be32(WordSum32(rec.data(), rec.size())), 0u);
  // Positions 8 to 11 cover the four byte weights, 2^24 down to 1. Position 70 lies far into the
  // data: 70 % 4 is 2, so the sum must be 1 << 8 = 256.
  for (int pos : {8, 9, 10, 11, 70}) {
    // Without this the byte set for the previous position would still count in the sum.
    rec.fill(0);
    rec[static_cast<std::size_t>(pos)] = 1;
    EXPECT_EQ(Be32(WordSum32(rec.data(), rec.size())), 1u << (8 * (3 - pos % 4))) << pos;
  }
  const std::uint8_t some[] = {0x00, 0xAB, 0x0F, 0x90};
  EXPECT_EQ(BytesToHex(some, 4), "00AB0F90");
}

TEST(ReadFirmwareImage, UsesThePairExchangedWindowWritesTheTrailerAndBuildsCheckedBlocks) {
  ImageFiles files;
  // The 100 bytes beyond the minimum must change neither the image size nor the number of blocks.
  std::vector<std::uint8_t> bytes = ImageFileBytes(kImageFileMinBytes + 100);
  UpgradeState upgrade;
  ASSERT_EQ(ReadFirmwareImage(upgrade, files.Write("fw.bin", bytes)), ImageReadStatus::Ok);
  const std::vector<std::uint8_t>& image = upgrade.FirmwareImage;
  const std::vector<UpgradeBlock>& blocks = upgrade.UpgradeBlocks;
  ASSERT_EQ(image.size(), kImageBytes);
  ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kBlockCount));

  // Image byte i comes from file offset 0x20000 + (i ^ 1). Index 0 therefore reads 0x20001, index
  // 1 reads 0x20000, and 0x1FFEF, the last byte before the trailer, reads 0x3FFEE.
  EXPECT_EQ(image[0], bytes[0x20001]);
  EXPECT_EQ(image[1], bytes[0x20000]);
  EXPECT_EQ(image[0x1FFEF], bytes[0x3FFEE]);

  // Trailer: 0, the byte sum of the image with a zero trailer, its offset, 0.
  std::vector<std::uint8_t> zeroTrailer(image);
  // The trailer contains the byte sum, so the sum can only be reproduced with the trailer's 16
  // bytes cleared first.
  std::fill(zeroTrailer.begin() + 0x1FFF0, zeroTrailer.end(), 0);
  const auto sum16 = ByteSum16(zeroTrailer.data(), zeroTrailer.size());
  const std::vector<std::uint8_t> trailer(image.begin() + 0x1FFF0, image.end());
  const std::vector<std::uint8_t> expected{0, 0, sum16[0], sum16[1], 0x00, 0x01, 0xFF, 0xF0,
                                           0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(trailer, expected);
  // Unlike the byte sum, this one is taken over the finished image, with the trailer filled in.
  EXPECT_EQ(upgrade.ImageSum, WordSum32(image.data(), image.size()));

  // A record is a 4-byte offset, a 4-byte length, 64 data bytes and a 4-byte checksum, 76 in all.
  // Block 5 starts at 5 * 64 = 320 = 0x140 and has length 0x40.
  const UpgradeBlock& b5 = blocks[5];
  EXPECT_EQ(BytesToHex(b5.data(), 8), "0000014000000040");
  EXPECT_TRUE(std::equal(b5.begin() + 8, b5.begin() + 72, image.begin() + 0x140));
  const UpgradeBlock& last = blocks[kLastBlock];
  // Data fills bytes 8 to 71, so 68 is where its last word starts. The image holds zeros there;
  // the sum stands only in the record.
  EXPECT_EQ(Be32(&last[68]), Be32(upgrade.ImageSum)) << "the last data bytes carry the image sum";
  // The checksum covers the header and the data, so in the last block it must be computed after
  // the image sum is put in.
  for (const UpgradeBlock& rec : blocks)
    ASSERT_EQ(Be32(&rec[72]), Be32(WordSum32(rec.data(), 72)));

  // The UPS's side, written separately, takes every block and the image.
  sim::UpgradeReceiver receiver;
  for (const UpgradeBlock& rec : blocks) {
    int index = -1;
    ASSERT_EQ(receiver.Take(BytesToHex(rec.data(), rec.size()), &index),
              sim::UpgradeReceiver::Verdict::Accepted);
  }
  EXPECT_TRUE(receiver.ImageGood()) << receiver.Summary();
}

TEST(ReadFirmwareImage, RefusesFilesThatCannotHoldAnImageAndKeepsThePreviousOne) {
  ImageFiles files;
  UpgradeState upgrade;
  ASSERT_EQ(ReadFirmwareImage(upgrade, files.Write("good.bin", ImageFileBytes())), ImageReadStatus::Ok);
  // A copy, since the reads below work on the same state and a reference would compare the blocks
  // with themselves.
  const auto before = upgrade.UpgradeBlocks;

  struct Case {
    const char* what;
    std::string path;
    ImageReadStatus status;
  };
  const Case cases[] = {
      {"one byte short", files.Write("short.bin", ImageFileBytes(kImageFileMinBytes - 1)),
       ImageReadStatus::TooShort},
      {"empty file", files.Write("empty.bin", {}), ImageReadStatus::TooShort},
      {"header without UPG", files.Write("other.bin", ImageFileBytes(kImageFileMinBytes, false)),
       ImageReadStatus::NotAnImage},
      {"no such file", files.Dir() + "/missing.bin", ImageReadStatus::Unreadable},
      {"a directory", files.Dir(), ImageReadStatus::Unreadable},
      {"no name", "", ImageReadStatus::Unreadable},
  };
  // The cases share one state, so the blocks are compared after each refusal to show which one
  // touched them.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFirmwareImage(upgrade, c.path), c.status) << c.what;
    EXPECT_EQ(upgrade.UpgradeBlocks, before) << c.what;
  }
  // Exactly the window's size is enough.
  EXPECT_EQ(ReadFirmwareImage(upgrade, files.Write("exact.bin", ImageFileBytes(kImageFileMinBytes, true, 9))),
            ImageReadStatus::Ok);
  // The last argument, 9, is there to give other bytes than the first image. With equal bytes this
  // check could not tell a new read from the kept blocks.
  EXPECT_NE(upgrade.UpgradeBlocks, before);
}

TEST_F(FirmwareTest, OpenBinFileDialogPutsTheChoiceIntoTheFileBoxAndACancelKeepsIt) {
  system.programDirectory = "/opt/mainsguard";
  main.txtBinFile.SetText("typed.bin");

  // The program's dialogs, as the shell hands them to the button.
  ProgramFileDialogs program(ctx);
  // The answers are used up in order: a chosen path for the first click, a cancel for the second.
  fileDialogs.answers = {"/home/u/fw/new.bin", ""};
  cmdOpenBinFile_Click(main, &main, program);
  EXPECT_EQ(main.txtBinFile.Text(), "/home/u/fw/new.bin");
  cmdOpenBinFile_Click(main, &main, program);
  EXPECT_EQ(main.txtBinFile.Text(), "/home/u/fw/new.bin") << "a cancel changes nothing";

  ASSERT_EQ(fileDialogs.calls.size(), 2u);  // the session's own file dialogs
  const auto& call = fileDialogs.calls[0];
  EXPECT_EQ(call.kind, FileDialogs::Kind::Open);
  // The length is given because the filter contains NULs: 14 characters, a NUL, 5 characters, a
  // NUL, 21 in all. Built from the literal alone, the string would end after 14.
  EXPECT_EQ(call.settings.filter, std::string("[3308] (*.bin)\0*.bin\0", 21));
  EXPECT_EQ(call.settings.title, S(3307));
  // Not the program's data folder, where nobody may write once installed.
  EXPECT_EQ(call.settings.initialDirectory, "/home/user/");
  EXPECT_EQ(call.settings.flags, 0x280004u);
  EXPECT_TRUE(call.settings.file.empty());
  EXPECT_EQ(call.owner, &main);
  EXPECT_TRUE(call.centre);
}

}  // namespace
}  // namespace mg::test
