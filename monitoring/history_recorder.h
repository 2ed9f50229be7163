#pragma once
// Turns the monitoring's state changes (monitoring/state_events.h) into rows
// of the event history: one row for each change the history names, with
// what the reader needs to know about it in its detail. The program run
// before shutdown is one row when it has ended (its status, or that it was
// killed or did not start); the shutdown request is one row once the
// system has answered it (the mode, the command, a refusal). The Session
// attaches one for every front end, so the desktop program and the
// monitoring service keep the same history.
//
// Threading: UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "monitoring/state_events.h"

namespace mg {

class HistoryRecorder : public StateListener {
 public:
  // `record` stores one row (RecordHistory); `wallMs` is the time now.
  HistoryRecorder(std::function<void(std::string_view event, std::string detail)> record,
                  std::function<std::int64_t()> wallMs)
      : record_(std::move(record)), wallMs_(std::move(wallMs)) {}

  void Changed(const StateChange& change) override;

 private:
  std::function<void(std::string_view, std::string)> record_;
  std::function<std::int64_t()> wallMs_;
};

// "YYYY-MM-DD HH:MM:SS" of the local clock at Unix time `ms`.
std::string LocalTimeText(std::int64_t ms);

}  // namespace mg
