/*
 * Fills a buffer from a seeded generator, stamps the header on it and writes the default image to
 * disk.
 */
#include "sim/lib/upgrade_image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace mg::sim {

std::vector<std::uint8_t> ImageFileBytes(std::size_t size, bool mark, unsigned seed) {
  std::vector<std::uint8_t> file(size);
  std::mt19937 rng(seed);
  for (auto& b : file) b = static_cast<std::uint8_t>(rng());
  if (size >= kUpgradeFileBytes) {
    const char header[4] = {mark ? 'U' : 'X', 'P', 'G', '2'};
    // XOR 1 swaps each pair, so "UPG2" is stored as "PU2G".
    for (std::size_t i = 0; i < 4; ++i)
      file[kUpgradeFileHeaderOffset + i] = static_cast<std::uint8_t>(header[i ^ 1u]);
  }
  return file;
}

bool WriteUpgradeImageFile(const std::string& path, std::string* error) {
  const std::vector<std::uint8_t> bytes = ImageFileBytes();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose may change errno, so the fwrite error is kept first. fclose is checked too, since
  // buffered bytes may fail only then.
  const int savedErrno = errno;
  if (std::fclose(f) != 0 || !written) {
    *error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
    return false;
  }
  return true;
}

}  // namespace mg::sim
