#pragma once
// The boot loader's side of a firmware transfer: takes each block as the
// 152 hexadecimal characters that carry its 76-byte record, checks the
// record (offset, length 64, word-sum checksum), and writes the data into a
// 128 KiB image at the record's own offset. The last block carries the sum
// of the whole image in its last four data bytes; the image counts as good
// only when every block arrived and that sum matches.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mg::sim {

inline constexpr int kBlockHexChars = 152;
inline constexpr int kBlockCount = 2048;
inline constexpr int kBlockDataBytes = 64;
inline constexpr int kImageBytes = kBlockCount * kBlockDataBytes;

// Sum of consecutive big-endian 32-bit words, modulo 2^32.
std::uint32_t WordSum32(const unsigned char* bytes, size_t count);

class UpgradeReceiver {
 public:
  enum class Verdict { Accepted, BadChecksum, BadFormat };

  UpgradeReceiver();
  // Checks one block. On Accepted its data is in the image and *blockIndex
  // is its index; otherwise nothing changes (*blockIndex is the index the
  // record names, or -1 when it cannot be read).
  Verdict Take(std::string_view hex, int* blockIndex);
  void Reset();

  int AcceptedCount() const { return static_cast<int>(accepted_.count()); }
  bool LastBlockAccepted() const { return accepted_.test(kBlockCount - 1); }
  // Every block in and the image sum of the last block matches.
  bool ImageGood() const;
  // One line for the closing text and the log.
  std::string Summary() const;

 private:
  std::vector<unsigned char> image_;
  std::bitset<kBlockCount> accepted_;
  std::uint32_t announcedSum_ = 0;
};

}  // namespace mg::sim
