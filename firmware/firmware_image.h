#pragma once
// The firmware image file and the transfer blocks made from it.
//
// Only a 128 KiB window of the file is used: the 131072 bytes from file
// offset 0x20000. The file keeps 16-bit words with their two bytes in the
// opposite order to the image, so image byte j is file byte
// 0x20000 + (j XOR 1). After reading, the program writes its own trailer
// into the last 16 image bytes:
//
//   image offset  bytes  content
//   0x1FFF0       2      0
//   0x1FFF2       2      ByteSum16 of the image while 0x1FFF0..0x1FFFF are 0
//   0x1FFF4       4      0x0001FFF0, the trailer's own offset
//   0x1FFF8       8      0
//
// ImageSum is WordSum32 of the whole image with its trailer. The image then
// goes to the UPS as 2048 records of 76 bytes (all numbers most significant
// byte first):
//
//   record offset  bytes  content
//   0              4      image offset of the data, 64 x block index
//   4              4      data length, always 64
//   8              64     image bytes from that offset on
//   72             4      WordSum32 of the record while these four are 0
//
// In the last block (2047) record bytes 68..71, which would carry the
// trailer's last four zeros, carry ImageSum instead. The image, its sum and
// its blocks are kept in the session's UpgradeState (upgrade_state.h).
//
// Threading: UI thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/upgrade_state.h"

namespace mg {

class FileDialogs;
class Form;
struct FirmwareControls;

inline constexpr std::uint32_t kImageFileOffset = 0x20000;
inline constexpr std::uint32_t kImageBytes = 0x20000;  // 131072
// A file shorter than this cannot fill the image window.
inline constexpr std::uint32_t kImageFileMinBytes = kImageFileOffset + kImageBytes;
// The 4-byte header (pair-exchanged like the image) that names the file's
// kind; an upgrade image carries "UPG" in it.
inline constexpr std::uint32_t kImageHeaderFileOffset = 0x20506;
inline constexpr std::string_view kImageHeaderMark = "UPG";
inline constexpr std::uint32_t kTrailerOffset = 0x1FFF0;

inline constexpr int kBlockCount = 2048;
inline constexpr int kBlockDataBytes = 64;
inline constexpr int kBlockHexChars = 2 * kBlockRecordBytes;  // 152
inline constexpr int kLastBlock = kBlockCount - 1;

// Sum of all bytes modulo 65536, most significant byte first.
std::array<std::uint8_t, 2> ByteSum16(const std::uint8_t* bytes, std::size_t count);
// The bytes as consecutive 4-byte big-endian numbers, added modulo 2^32;
// the sum most significant byte first. A tail of fewer than 4 bytes (no
// caller has one) is not counted.
std::array<std::uint8_t, 4> WordSum32(const std::uint8_t* bytes, std::size_t count);
// The four bytes of n, most significant first.
std::array<std::uint8_t, 4> ByteSwap32(std::uint32_t n);
// Two upper-case hexadecimal digits per byte, high digit first.
std::string BytesToHex(const std::uint8_t* bytes, std::size_t count);

// What reading an image file came to.
enum class ImageReadStatus {
  Ok,          // FirmwareImage, ImageSum and UpgradeBlocks hold the new image
  Unreadable,  // no such file, not a regular file, or open/read failed
  TooShort,    // shorter than kImageFileMinBytes: part of the image is missing
  NotAnImage,  // the header at 0x20506 lacks "UPG": not an upgrade image
};

// Reads the image window of `fileName`, writes the trailer and builds the
// 2048 blocks. Only on Ok are upgrade's FirmwareImage, ImageSum and
// UpgradeBlocks replaced; any other status changes nothing. A file longer
// than the window is fine (the rest is not used).
ImageReadStatus ReadFirmwareImage(UpgradeState& upgrade, const std::string& fileName);

// The same steps on bytes already in memory (`file` is the whole file);
// fills the three outputs only on Ok.
ImageReadStatus BuildFirmwareImage(const std::vector<std::uint8_t>& file,
                                   std::vector<std::uint8_t>& image,
                                   std::array<std::uint8_t, 4>& imageSum,
                                   std::vector<UpgradeBlock>& blocks);

// The open dialog for an image in `files` ("*.bin", titled with language
// string 3307, no start folder of its own, owned by and centred over
// owner, the window that holds the tab). A choice puts its full path into
// tab.txtBinFile; a cancel leaves it as it was. The button is wired by the
// shell, which hands in the program's dialogs (shell/file_dialogs.h).
void cmdOpenBinFile_Click(FirmwareControls& tab, Form* owner, FileDialogs& files);

}  // namespace mg
