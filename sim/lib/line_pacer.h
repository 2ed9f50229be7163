#pragma once
// Puts reply bytes on the line at the pace of the serial line: each byte is
// due one byte time after the previous one has arrived, and never before the
// time its reply was queued for. A zero byte time is full speed. The queue is
// bounded, as a device's transmit buffer is: bytes beyond it are dropped.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace mg::sim {

class LinePacer {
 public:
  static constexpr size_t kMaxPendingBytes = 1024;

  explicit LinePacer(std::int64_t byteTimeUs) : byteTimeUs_(byteTimeUs) {}

  // Queues bytes to start no earlier than notBeforeUs and after everything
  // queued before. Returns how many bytes did not fit and were dropped.
  size_t Queue(std::int64_t notBeforeUs, std::string_view bytes);
  // Removes and returns every byte that has fully arrived by nowUs.
  std::string TakeDue(std::int64_t nowUs);
  // When the next byte arrives; INT64_MAX when nothing is queued.
  std::int64_t NextDueUs() const { return q_.empty() ? INT64_MAX : q_.front().dueUs; }
  // When the last queued byte arrives (or the line last fell quiet).
  std::int64_t LastDueUs() const { return lineFreeUs_; }
  size_t Pending() const { return q_.size(); }
  void Clear() { q_.clear(); }

 private:
  struct Byte {
    std::int64_t dueUs;
    char byte;
  };
  std::int64_t byteTimeUs_;
  std::int64_t lineFreeUs_ = 0;
  std::deque<Byte> q_;
};

}  // namespace mg::sim
