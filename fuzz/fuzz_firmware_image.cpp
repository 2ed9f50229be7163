// The firmware image file: any file length and content, in memory and
// through the file the upgrade reads.
//
// Input: byte 0 holds flags, bytes 1..2 a length (little-endian), the rest
// is a pattern repeated over the whole file from its first byte.
//   flags bit 0  the pattern is written into the header as well: the "UPG"
//                mark is set at header byte 0 or 1 (bit 1) after the
//                pattern is laid, so that both kinds of file are common
//   flags bit 2  the length is the 16-bit number itself (always too short);
//                otherwise it is the least file length plus the number read
//                as signed (files just short of it and longer ones)
// Checks: a file is taken exactly when it is long enough and carries the
// mark; a taken file gives the pair-exchanged window with the trailer and
// 2048 records, each naming its own 64 bytes of the image, with correct
// sums; a refused file leaves the image read before as it was, and the
// upgrade refuses it with one message box and nothing sent.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/upgrade_firmware.h"
#include "firmware/upgrade_protocol.h"
#include "fuzz/fuzz_rig.h"

namespace {

const std::string& ImagePath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/mg-fuzz-firmware-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    return std::string(tmpl) + "/image.bin";
  }();
  return path;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::vector<std::uint8_t> MakeFile(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  const std::uint16_t n = static_cast<std::uint16_t>((size > 1 ? data[1] : 0) | ((size > 2 ? data[2] : 0) << 8));
  const std::int64_t length = (flags & 4) != 0 ? n
                                               : static_cast<std::int64_t>(mg::kImageFileMinBytes) +
                                                     static_cast<std::int16_t>(n);
  std::vector<std::uint8_t> file(static_cast<std::size_t>(length), 0);
  // The pattern, then the filled part doubled until the file is full.
  const std::size_t patternSize = size > 3 ? size - 3 : 0;
  if (patternSize > 0 && !file.empty()) {
    std::size_t filled = std::min(patternSize, file.size());
    std::memcpy(file.data(), data + 3, filled);
    while (filled < file.size()) {
      const std::size_t more = std::min(filled, file.size() - filled);
      std::memcpy(file.data() + filled, file.data(), more);
      filled += more;
    }
  }
  if ((flags & 1) != 0) {
    // Header byte k sits at file byte 0x20506 + (k XOR 1).
    const std::uint32_t at = (flags & 2) != 0 ? 1 : 0;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::size_t pos = mg::kImageHeaderFileOffset + ((at + k) ^ 1u);
      if (pos < file.size()) file[pos] = static_cast<std::uint8_t>(mg::kImageHeaderMark[k]);
    }
  }
  return file;
}

bool CarriesMark(const std::vector<std::uint8_t>& file) {
  if (file.size() < mg::kImageFileMinBytes) return false;
  std::string header(4, '\0');
  for (std::uint32_t k = 0; k < 4; ++k) header[k] = static_cast<char>(file[mg::kImageHeaderFileOffset + (k ^ 1u)]);
  return header.find(mg::kImageHeaderMark) != std::string::npos;
}

// Everything a taken image promises about itself and the file it came from.
void CheckImage(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& image,
                const std::array<std::uint8_t, 4>& imageSum, const std::vector<mg::UpgradeBlock>& blocks) {
  if (image.size() != mg::kImageBytes) std::abort();
  for (std::uint32_t j = 0; j < mg::kTrailerOffset; ++j)
    if (image[j] != file[mg::kImageFileOffset + (j ^ 1u)]) std::abort();

  std::vector<std::uint8_t> zeroTrailer(image);
  std::fill(zeroTrailer.begin() + mg::kTrailerOffset, zeroTrailer.end(), 0);
  const auto sum16 = mg::ByteSum16(zeroTrailer.data(), zeroTrailer.size());
  const std::uint8_t trailer[16] = {0, 0, sum16[0], sum16[1], 0x00, 0x01, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (!std::equal(std::begin(trailer), std::end(trailer), image.begin() + mg::kTrailerOffset)) std::abort();
  if (imageSum != mg::WordSum32(image.data(), image.size())) std::abort();

  if (blocks.size() != static_cast<std::size_t>(mg::kBlockCount)) std::abort();
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const mg::UpgradeBlock& rec = blocks[k];
    const std::uint32_t offset = Be32(&rec[0]);
    if (offset != 64u * k || Be32(&rec[4]) != 64u) std::abort();
    if (offset + 64u > image.size()) std::abort();
    const bool last = k == static_cast<std::size_t>(mg::kLastBlock);
    // The last record carries ImageSum in place of the trailer's last word.
    const std::size_t dataEnd = last ? 60 : 64;
    if (!std::equal(rec.begin() + 8, rec.begin() + 8 + static_cast<std::ptrdiff_t>(dataEnd),
                    image.begin() + offset))
      std::abort();
    if (last && !std::equal(imageSum.begin(), imageSum.end(), rec.begin() + 68)) std::abort();
    mg::UpgradeBlock unsummed = rec;
    std::fill(unsummed.begin() + 72, unsummed.end(), 0);
    const auto sum = mg::WordSum32(unsummed.data(), unsummed.size());
    if (!std::equal(sum.begin(), sum.end(), rec.begin() + 72)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = MakeFile(data, size);
  const mg::ImageReadStatus expected = file.size() < mg::kImageFileMinBytes ? mg::ImageReadStatus::TooShort
                                       : CarriesMark(file)                 ? mg::ImageReadStatus::Ok
                                                                           : mg::ImageReadStatus::NotAnImage;
  WriteFile(ImagePath(), file);

  // An image read before, recognisable: a refused file must leave it.
  const std::vector<std::uint8_t> oldImage(mg::kImageBytes, 0x5A);
  const std::array<std::uint8_t, 4> oldSum{1, 1, 1, 1};
  mg::UpgradeState upgrade;
  upgrade.FirmwareImage = oldImage;
  upgrade.ImageSum = oldSum;
  upgrade.UpgradeBlocks.assign(3, mg::UpgradeBlock{});
  auto unchanged = [&](const mg::UpgradeState& s) {
    return s.FirmwareImage == oldImage && s.ImageSum == oldSum && s.UpgradeBlocks.size() == 3;
  };

  if (expected == mg::ImageReadStatus::Ok) {
    if (mg::ReadFirmwareImage(upgrade, ImagePath()) != expected) std::abort();
    CheckImage(file, upgrade.FirmwareImage, upgrade.ImageSum, upgrade.UpgradeBlocks);
    return 0;
  }
  if (mg::ReadFirmwareImage(upgrade, ImagePath()) != expected || !unchanged(upgrade)) std::abort();
  // The upgrade refuses it with its message, before anything is sent.
  mg::fuzz::ProtocolRig rig({});
  rig.ctx.upgrade = upgrade;
  if (!rig.link.Open("COM1").ok()) std::abort();
  if (mg::UpgradeFirmware(rig.ctx, ImagePath()).has_value()) std::abort();
  const int message = expected == mg::ImageReadStatus::TooShort ? mg::kMsgImageTooShort : mg::kMsgImageNotUpgrade;
  if (rig.dialogs.boxes.size() != 1 || rig.dialogs.Last().text != "[" + std::to_string(message) + "]")
    std::abort();
  if (!rig.link.TakeSent().empty() || !unchanged(rig.ctx.upgrade)) std::abort();
  return 0;
}
