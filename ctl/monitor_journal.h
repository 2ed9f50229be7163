#pragma once
// The monitor's journal: the state changes of the monitoring told in words,
// one log line each, from what the headless front end sees anyway:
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
// The line events come through ctx.hooks.upsStatusChanged, which the
// journal wraps (it calls the hook it found first); attach it after
// anything else that installs that hook, and destroy it before.
//
// Threading: UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/shutdown.h"

namespace mg {
class PosixProcesses;
}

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

// The processes service with a log line for each step of the program run
// before shutdown.
class JournalProcesses : public Processes {
 public:
  JournalProcesses(PosixProcesses& inner, std::ostream& err) : inner_(inner), err_(err) {}
  std::int64_t Start(const std::string& path, std::string* error) override;
  bool WaitEnded(std::int64_t handle, int ms) override;
  void Terminate(std::int64_t handle) override;
  void Release(std::int64_t handle) override;
  void SetEvents(JournalEvents* events) { events_ = events; }

 private:
  PosixProcesses& inner_;
  std::ostream& err_;
  JournalEvents* events_ = nullptr;
  std::map<std::int64_t, bool> told_;  // handle -> its end was logged
};

// The shutdown service with the request in the log before it is made (a
// real shutdown may end this process before it could say anything after).
class JournalShutdown : public ShutdownBackend {
 public:
  JournalShutdown(ShutdownBackend& inner, std::ostream& err) : inner_(inner), err_(err) {}
  ShutdownOutcome Request(int mode, const std::string& commandOverride) override;
  void SetEvents(JournalEvents* events) { events_ = events; }

 private:
  ShutdownBackend& inner_;
  std::ostream& err_;
  JournalEvents* events_ = nullptr;
};

// The connection, the lines and the countdown (see above). Logs the state
// found at construction when it is worth telling (connected; a line that
// is already low). `events` (may be nullptr) is told each change and state.
class MonitorJournal {
 public:
  MonitorJournal(CtlRig& rig, std::ostream& err, JournalEvents* events = nullptr);
  ~MonitorJournal();
  MonitorJournal(const MonitorJournal&) = delete;
  MonitorJournal& operator=(const MonitorJournal&) = delete;

 private:
  void Connection();
  void Lines();
  void Countdown();
  void Count(std::string_view event);
  void Publish();

  CtlRig& rig_;
  std::ostream& err_;
  JournalEvents* events_;
  std::function<void()> previousHook_;
  int barToken_ = 0;
  int timerToken_ = 0;
  bool connected_ = false;
  bool mainsFailed_ = false;
  bool critical_ = false;
  bool counting_ = false;
  bool linesNoted_ = false;
};

// "H:MM:SS" of the local clock `ms` from now.
std::string ClockTimeIn(std::int64_t ms);

}  // namespace mg::ctl
