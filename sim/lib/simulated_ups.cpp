#include "sim/lib/simulated_ups.h"

#include <algorithm>

namespace mg::sim {

SimulatedUps::SimulatedUps(VirtualPump& pump, LoopbackSerial& link, UpsConfig config)
    : pump_(pump), link_(link), device_(std::move(config)) {
  link_.SetCts(device_.Config().cts);
  link_.SetCd(device_.Config().cd);
  pump_.Attach(this);
}

SimulatedUps::~SimulatedUps() { pump_.Detach(this); }

void SimulatedUps::Act(std::int64_t nowMs) {
  lastNowMs_ = nowMs;
  for (const SentByte& b : link_.TakeSent()) device_.Receive(b.byte, b.atUs);
  device_.FlushIgnored();

  // The program's end hears nothing while its port is closed.
  const std::string due = device_.TakeDue(nowMs * 1000);
  if (!due.empty()) link_.DeviceSend(due);

  auto it = std::stable_partition(lineChanges_.begin(), lineChanges_.end(),
                                  [&](const LineChange& c) { return c.atMs > nowMs; });
  std::vector<LineChange> now(it, lineChanges_.end());
  lineChanges_.erase(it, lineChanges_.end());
  for (const LineChange& c : now) (c.line == Line::Cts ? link_.SetCts(c.high) : link_.SetCd(c.high));
}

std::int64_t SimulatedUps::NextWakeMs() const {
  std::int64_t next = INT64_MAX;
  const std::int64_t dueUs = device_.NextDueUs();
  if (dueUs != INT64_MAX) next = (dueUs + 999) / 1000;
  // Bytes still on their way from the program: look again each millisecond
  // so that a command's arrival is seen when it happens.
  if (link_.OutputCount() > 0) next = std::min(next, lastNowMs_ + 1);
  for (const LineChange& c : lineChanges_) next = std::min(next, c.atMs);
  return next;
}

void SimulatedUps::ScheduleLine(std::int64_t atMs, Line line, bool high) {
  lineChanges_.push_back({atMs, line, high});
}

}  // namespace mg::sim
