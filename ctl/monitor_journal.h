#pragma once
// The monitor's journal: the state changes of the monitoring told in words,
// one log line each, as the Session finds them (monitoring/state_events.h):
//
//   the status bar's connection      connected (with the firmware) / lost
//   the line events (CTS, CD)        mains failed / returned,
//                                    critical state began / ended
//   the critical alarm's timer       the countdown started, with the clock
//                                    time the computer shuts down at
//   the processes service            the program before shutdown started,
//                                    ended with its status, or killed
//   the shutdown service             the request with its mode, and in a
//                                    dry run the record it went to
//
// Threading: UI thread only.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "monitoring/state_events.h"

namespace mg::ctl {

class CtlRig;

// Where the journal's changes go besides the log (the metrics endpoint,
// ctl/monitor_metrics.h). UI thread only.
class JournalEvents {
 public:
  virtual ~JournalEvents() = default;
  // One change, by its name: "connected", "connection-lost",
  // "mains-failed", "mains-returned", "critical-began", "critical-ended",
  // "countdown-started", "program-run", "shutdown-requested".
  virtual void Count(std::string_view event) = 0;
  // The state after each look: the connection, the lines as last seen on
  // an open port, and the ms left of the critical alarm's countdown (0:
  // none runs).
  virtual void Seen(bool connected, bool mainsFailed, bool critical, std::int64_t countdownMs) = 0;
};

// Listens to the Session's state changes (ctx.stateEvents) while it lives.
// Logs the state found at construction when it is worth telling
// (connected; a line that is already low; a countdown that runs). `events`
// (may be nullptr) is told each change and state.
class MonitorJournal : public StateListener {
 public:
  MonitorJournal(CtlRig& rig, std::ostream& err, JournalEvents* events = nullptr);
  ~MonitorJournal() override;
  MonitorJournal(const MonitorJournal&) = delete;
  MonitorJournal& operator=(const MonitorJournal&) = delete;

  void Changed(const StateChange& change) override;
  void Seen(const MonitorLook& look) override;

 private:
  CtlRig& rig_;
  std::ostream& err_;
  JournalEvents* events_;
  bool linesNoted_ = false;
};

// "H:MM:SS" of the local clock `ms` from now.
std::string ClockTimeIn(std::int64_t ms);

}  // namespace mg::ctl
