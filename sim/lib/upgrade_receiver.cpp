/*
 * Rebuilds a firmware image from hex-coded records and judges the result. Take checks one record,
 * stores its data and marks its block as accepted; ImageGood and Summary read that state, and
 * Reset clears it for another upgrade.
 */
#include "sim/lib/upgrade_receiver.h"

#include <cstdio>

namespace mg::sim {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace

// Adds big-endian words modulo 2^32; up to three bytes left over at the end are ignored.
std::uint32_t WordSum32(const unsigned char* bytes, size_t count) {
  std::uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= count; i += 4) sum += Be32(bytes + i);
  return sum;
}

UpgradeReceiver::UpgradeReceiver() : image_(kImageBytes, 0) {}

void UpgradeReceiver::Reset() {
  std::fill(image_.begin(), image_.end(), 0);
  accepted_.reset();
  announcedSum_ = 0;
}

UpgradeReceiver::Verdict UpgradeReceiver::Take(std::string_view hex, int* blockIndex) {
  *blockIndex = -1;
  if (hex.size() != kBlockHexChars) return Verdict::BadFormat;
  unsigned char rec[kBlockHexChars / 2];
  for (size_t i = 0; i < sizeof rec; ++i) {
    const int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return Verdict::BadFormat;
    rec[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  const std::uint32_t offset = Be32(rec);
  const std::uint32_t length = Be32(rec + 4);
  // Set before the checks below, so the caller learns the block number even of a refused record.
  if (offset % kBlockDataBytes == 0 && offset < kImageBytes)
    *blockIndex = static_cast<int>(offset / kBlockDataBytes);
  // A record is offset, length, 64 data bytes and a sum over those first 72 bytes.
  if (WordSum32(rec, 72) != Be32(rec + 72)) return Verdict::BadChecksum;
  if (*blockIndex < 0 || length != kBlockDataBytes) return Verdict::BadFormat;

  // The index check above also keeps this copy inside the image.
  std::copy(rec + 8, rec + 72, image_.begin() + offset);
  if (*blockIndex == kBlockCount - 1) {
    // The last four data bytes carry the image sum, not image bytes (those
    // are zeros of the trailer).
    announcedSum_ = Be32(rec + 68);
    std::fill(image_.end() - 4, image_.end(), 0);
  }
  // A repeated block overwrites its data and sets the same bit, so it counts once.
  accepted_.set(static_cast<size_t>(*blockIndex));
  return Verdict::Accepted;
}

bool UpgradeReceiver::ImageGood() const {
  // The announced sum arrives with the last block, so it means nothing until every block is in.
  return accepted_.all() && WordSum32(image_.data(), image_.size()) == announcedSum_;
}

std::string UpgradeReceiver::Summary() const {
  char buf[120];
  if (ImageGood()) {
    std::snprintf(buf, sizeof buf, "Upgrade complete: %d blocks written, image sum %08X OK.",
                  AcceptedCount(), announcedSum_);
  } else if (!accepted_.all()) {
    std::snprintf(buf, sizeof buf, "Upgrade incomplete: %d of %d blocks written.",
                  AcceptedCount(), kBlockCount);
  } else {
    std::snprintf(buf, sizeof buf, "Upgrade failed: image sum %08X does not match %08X.",
                  WordSum32(image_.data(), image_.size()), announcedSum_);
  }
  return buf;
}

}  // namespace mg::sim
