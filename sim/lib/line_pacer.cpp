/*
 * Gives each byte an absolute arrival time when it is queued, so taking bytes out only compares
 * times.
 */
#include "sim/lib/line_pacer.h"

#include <algorithm>

namespace mg::sim {

size_t LinePacer::Queue(std::int64_t notBeforeUs, std::string_view bytes) {
  std::int64_t t = std::max(lineFreeUs_, notBeforeUs);
  size_t dropped = 0;
  for (char c : bytes) {
    if (q_.size() >= kMaxPendingBytes) {
      ++dropped;
      continue;
    }
    // At 500 us per byte, a line free at 1000 and notBeforeUs 3000 give 3500 and 4000. Dropped
    // bytes use no line time.
    t += byteTimeUs_;
    q_.push_back({t, c});
  }
  lineFreeUs_ = t;
  return dropped;
}

std::string LinePacer::TakeDue(std::int64_t nowUs) {
  std::string out;
  while (!q_.empty() && q_.front().dueUs <= nowUs) {
    out.push_back(q_.front().byte);
    q_.pop_front();
  }
  return out;
}

}  // namespace mg::sim
