#include "firmware/firmware_image.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "firmware/firmware_controls.h"
#include "platform/file_dialogs.h"
#include "platform/system.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg {

namespace {

void Put(std::uint8_t* at, const std::array<std::uint8_t, 4>& four) {
  for (int i = 0; i < 4; ++i) at[i] = four[static_cast<std::size_t>(i)];
}

}  // namespace

std::array<std::uint8_t, 2> ByteSum16(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = (sum + bytes[i]) & 0xFFFFu;
  return {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
}

std::array<std::uint8_t, 4> WordSum32(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= count; i += 4) {
    sum += (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
           (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
  }
  return ByteSwap32(sum);
}

std::array<std::uint8_t, 4> ByteSwap32(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

std::string BytesToHex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

ImageReadStatus BuildFirmwareImage(const std::vector<std::uint8_t>& file,
                                   std::vector<std::uint8_t>& imageOut,
                                   std::array<std::uint8_t, 4>& imageSumOut,
                                   std::vector<UpgradeBlock>& blocksOut) {
  // A short file would leave part of the image as zeros and flash a
  // firmware with a hole in it: refused before anything is sent.
  if (file.size() < kImageFileMinBytes) return ImageReadStatus::TooShort;

  // The header goes through the same pair exchange as the image.
  std::string header(4, '\0');
  for (std::uint32_t i = 0; i < 4; ++i)
    header[i ^ 1u] = static_cast<char>(file[kImageHeaderFileOffset + i]);
  // Any other file of the right size (a configuration dump, a different
  // device's image) would be flashed just the same: only an upgrade image
  // carries the mark.
  if (header.find(kImageHeaderMark) == std::string::npos) return ImageReadStatus::NotAnImage;

  std::vector<std::uint8_t> image(kImageBytes, 0);
  for (std::uint32_t j = 0; j < kImageBytes; ++j) image[j ^ 1u] = file[kImageFileOffset + j];

  std::fill(image.begin() + kTrailerOffset, image.end(), 0);
  const auto byteSum = ByteSum16(image.data(), image.size());
  image[kTrailerOffset + 2] = byteSum[0];
  image[kTrailerOffset + 3] = byteSum[1];
  Put(&image[kTrailerOffset + 4], ByteSwap32(kTrailerOffset));

  const auto imageSum = WordSum32(image.data(), image.size());
  std::vector<UpgradeBlock> blocks(kBlockCount);
  for (int k = 0; k < kBlockCount; ++k) {
    UpgradeBlock& rec = blocks[static_cast<std::size_t>(k)];
    const std::uint32_t offset = static_cast<std::uint32_t>(kBlockDataBytes) * static_cast<std::uint32_t>(k);
    rec.fill(0);
    Put(&rec[0], ByteSwap32(offset));
    Put(&rec[4], ByteSwap32(kBlockDataBytes));
    std::copy_n(image.begin() + offset, kBlockDataBytes, rec.begin() + 8);
    if (k == kLastBlock) Put(&rec[68], imageSum);
    Put(&rec[72], WordSum32(rec.data(), rec.size()));
  }

  imageOut = std::move(image);
  imageSumOut = imageSum;
  blocksOut = std::move(blocks);
  return ImageReadStatus::Ok;
}

ImageReadStatus ReadFirmwareImage(UpgradeState& upgrade, const std::string& fileName) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec))
    return ImageReadStatus::Unreadable;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return ImageReadStatus::Unreadable;
  // Only the window is needed; a longer file is not read to its end.
  std::vector<std::uint8_t> file(kImageFileMinBytes);
  in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (in.bad()) return ImageReadStatus::Unreadable;
  file.resize(static_cast<std::size_t>(in.gcount()));
  return BuildFirmwareImage(file, upgrade.FirmwareImage, upgrade.ImageSum, upgrade.UpgradeBlocks);
}

void cmdOpenBinFile_Click(FirmwareControls& tab, Form* owner, FileDialogs& files) {
  FileDialogSettings settings;  // no start folder: the dialogs' own (the folder last used, else home)
  settings.filter = LanguageString(kTextFirmwareFiles) + " (*.bin)" + std::string("\0*.bin\0", 7);
  settings.title = LanguageString(kTextFirmwareDialogTitle);
  settings.flags = kOfnOpenFlags;
  const FileDialogResult r = files.Show(FileDialogs::Kind::Open, settings, owner, true);
  if (!r.cancelled) tab.txtBinFile.SetText(r.FullPath());
}

}  // namespace mg
