// The image file --write-image writes: the program's own checks take it,
// and the blocks it makes of it are what this UPS accepts as a whole,
// good image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "firmware/firmware_image.h"
#include "sim/lib/upgrade_image_file.h"
#include "sim/lib/upgrade_receiver.h"

namespace mg::sim {
namespace {

namespace fs = std::filesystem;

TEST(UpgradeImageFile, TheProgramTakesItAndTheUpsAcceptsEveryBlock) {
  // The process id in the name keeps test runs going on at the same time from sharing a file.
  const fs::path file = fs::temp_directory_path() / ("mg-sim-image-" + std::to_string(getpid()) + ".bin");
  std::string err;
  ASSERT_TRUE(WriteUpgradeImageFile(file.string(), &err)) << err;
  EXPECT_EQ(fs::file_size(file), mg::kImageFileMinBytes);
  mg::UpgradeState upgrade;
  ASSERT_EQ(mg::ReadFirmwareImage(upgrade, file.string()), mg::ImageReadStatus::Ok);
  // No longer needed: the blocks have been built in memory.
  fs::remove(file);

  ASSERT_EQ(upgrade.UpgradeBlocks.size(), static_cast<size_t>(kBlockCount));
  UpgradeReceiver receiver;
  for (const mg::UpgradeBlock& b : upgrade.UpgradeBlocks) {
    int index = -1;
    // The receiver takes each block as hex text, in the order the program built them. A rejected
    // block ends the test, since the verdict on the whole image below needs all of them.
    ASSERT_EQ(receiver.Take(mg::BytesToHex(b.data(), b.size()), &index), UpgradeReceiver::Verdict::Accepted);
  }
  EXPECT_TRUE(receiver.ImageGood()) << receiver.Summary();
}

TEST(UpgradeImageFile, UnmarkedShortOrUnwritableFilesAreWhatTheyClaim) {
  std::vector<std::uint8_t> image;
  std::array<std::uint8_t, 4> sum{};
  std::vector<mg::UpgradeBlock> blocks;
  // Full size but without the mark, so the length cannot be the reason for the refusal.
  EXPECT_EQ(mg::BuildFirmwareImage(ImageFileBytes(kUpgradeFileBytes, false), image, sum, blocks),
            mg::ImageReadStatus::NotAnImage);
  // One byte below the full size is already too short.
  EXPECT_EQ(mg::BuildFirmwareImage(ImageFileBytes(kUpgradeFileBytes - 1), image, sum, blocks),
            mg::ImageReadStatus::TooShort);
  std::string err;
  EXPECT_FALSE(WriteUpgradeImageFile("/nonexistent-dir/fw.bin", &err));
  // The message must name the path; the reason after the colon is left open.
  EXPECT_NE(err.find("cannot write /nonexistent-dir/fw.bin: "), std::string::npos) << err;
}

}  // namespace
}  // namespace mg::sim
