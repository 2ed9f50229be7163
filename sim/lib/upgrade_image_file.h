#pragma once
// An image file for a firmware upgrade, as the program reads one: at least
// 256 KiB, of which the 128 KiB window from file offset 0x20000 becomes the
// image; 16-bit words with their two bytes exchanged, so image byte j is
// file byte 0x20000 + (j XOR 1); and "UPG" in the 4-byte header at file
// offset 0x20506 (exchanged like the rest) marking it as an upgrade image.
// The program computes the trailer and the block sums itself, so any bytes
// in the window make an image this UPS accepts.
//
// Used by --write-image (a file to rehearse an upgrade with), the tests and
// the benchmarks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mg::sim {

inline constexpr std::size_t kUpgradeFileWindowOffset = 0x20000;
inline constexpr std::size_t kUpgradeFileBytes = 2 * kUpgradeFileWindowOffset;  // 256 KiB
inline constexpr std::size_t kUpgradeFileHeaderOffset = 0x20506;

// `size` bytes of pseudo-random content (fixed by `seed`) with the header
// "UPG2"; with mark false the header reads "XPG2" (not an upgrade image).
// A size below kUpgradeFileBytes gets no header.
std::vector<std::uint8_t> ImageFileBytes(std::size_t size = kUpgradeFileBytes, bool mark = true,
                                         unsigned seed = 7);

// Writes ImageFileBytes() to `path` (replacing a file there). False with
// *error when it cannot.
bool WriteUpgradeImageFile(const std::string& path, std::string* error);

}  // namespace mg::sim
