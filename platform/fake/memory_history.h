#pragma once
// The event history in memory, with the store's bounds and order; for tests
// and benchmarks. `failNext` makes the next call fail as a damaged store
// would.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/history.h"

namespace mg {

class MemoryHistory : public EventHistory {
 public:
  bool Append(const HistoryEvent& event, std::string* error) override {
    if (Failing(error)) return false;
    rows_.push_back(event);
    // Appends come in time order from one clock, but two processes may
    // interleave: keep the rows sorted by time, appends of one time in order.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const HistoryEvent& a, const HistoryEvent& b) { return a.timeMs < b.timeMs; });
    const std::int64_t oldest = event.timeMs - kHistoryMaxDays * 24 * 3600 * 1000;
    std::erase_if(rows_, [&](const HistoryEvent& e) { return e.timeMs < oldest; });
    if (rows_.size() > kHistoryMaxRows) rows_.erase(rows_.begin(), rows_.end() - kHistoryMaxRows);
    return true;
  }

  bool Read(std::int64_t sinceMs, std::vector<HistoryEvent>* out, std::string* error) override {
    out->clear();
    if (Failing(error)) return false;
    for (const HistoryEvent& e : rows_)
      if (e.timeMs >= sinceMs) out->push_back(e);
    return true;
  }

  const std::vector<HistoryEvent>& Rows() const { return rows_; }
  bool failNext = false;

 private:
  bool Failing(std::string* error) {
    if (!failNext) return false;
    failNext = false;
    if (error != nullptr) *error = "the history could not be read or written";
    return true;
  }

  std::vector<HistoryEvent> rows_;
};

}  // namespace mg
