#pragma once
// The firmware image last read and the upgrade's own flags. One record per
// session (AppContext::upgrade); firmware_image.h describes the layout of
// the image and its blocks.
//
// Threading: UI thread only.

#include <array>
#include <cstdint>
#include <vector>

namespace mg {

inline constexpr int kBlockRecordBytes = 76;
using UpgradeBlock = std::array<std::uint8_t, kBlockRecordBytes>;

struct UpgradeState {
  // The image last read and its blocks; they live until the next successful
  // read (a refused file leaves them as they were).
  std::vector<std::uint8_t> FirmwareImage;  // kImageBytes bytes once read
  std::array<std::uint8_t, 4> ImageSum{};
  std::vector<UpgradeBlock> UpgradeBlocks;  // kBlockCount records once read
  // Set by cmdCancelUpgrade; cleared at the start of each upgrade (before
  // its connection, so a cancel pressed while it connects counts); looked
  // at before every block.
  bool upgradeCancel = false;
};

}  // namespace mg
