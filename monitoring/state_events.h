#pragma once
// The monitoring's state changes, found in one place for everybody who
// tells them: the history in the store (monitoring/history_recorder.h), the
// monitoring service's journal and its metrics (ctl/). The Session owns one
// StateEvents per run (AppContext::stateEvents) and feeds it:
//
//   a look at the state (MonitorLook)  the connection, the lines and the
//     after each status bar change,    critical alarm's countdown; a change
//     line event and alarm timer       from the previous look is told
//   ObservedProcesses                  the program before shutdown: started
//                                      (or not), ended with its status, or
//                                      killed
//   ObservedShutdown                   the shutdown request, before it is
//                                      made (a real shutdown may end this
//                                      process), and its answer
//
// Listeners are told each change and, after each look, the state seen.
//
// Threading: UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/shutdown.h"

namespace mg {

// What a look at the monitoring finds.
struct MonitorLook {
  bool portOpen = false;
  bool connected = false;    // the status bar shows the UPS connected
  bool mainsFailed = false;  // CTS low (only meaningful on an open port)
  bool critical = false;     // CD low (likewise)
  bool counting = false;     // the critical alarm's countdown runs
  std::int64_t countdownMs = 0;
  bool ending = false;       // the program is ending
  std::string port;
  std::string firmware;
};

struct StateChange {
  enum Kind {
    kConnected,          // text: port, more: firmware version
    kConnectionLost,     // text: port
    kMainsFailed,
    kMainsReturned,
    kCriticalBegan,
    kCriticalEnded,
    kCountdownStarted,   // ms: what is left of it
    kProgramStarted,     // text: path
    kProgramNotStarted,  // text: path, more: why
    kProgramEnded,       // text: path, end
    kProgramKilled,      // text: path
    kShutdownRequested,  // mode, text: the command asked for ("": the system's own)
    kShutdownAnswered,   // mode, ok, text: the command run, more: why it failed
  };
  explicit StateChange(Kind kind, std::string text = {}, std::string more = {})
      : kind(kind), text(std::move(text)), more(std::move(more)) {}
  // A change with what is left of the countdown, or with a shutdown mode.
  static StateChange Countdown(std::int64_t ms) {
    StateChange c(kCountdownStarted);
    c.ms = ms;
    return c;
  }

  Kind kind;
  std::string text;
  std::string more;
  std::int64_t ms = 0;
  ProcessEnd end;
  int mode = 0;
  bool ok = true;
};

// The event name of a change as the history and the metrics know it
// (platform/history.h); "" for a step that is part of another event.
std::string_view EventName(StateChange::Kind kind);

class StateListener {
 public:
  virtual ~StateListener() = default;
  virtual void Changed(const StateChange& change) = 0;
  virtual void Seen(const MonitorLook& look) { (void)look; }
};

class StateEvents {
 public:
  void Add(StateListener* listener);
  void Remove(StateListener* listener);

  // Compares with the previous look and tells what changed. A port that
  // closes while the program ends is no lost connection, and a closed port
  // tells nothing about the lines.
  void Look(const MonitorLook& now);
  void Tell(const StateChange& change);
  // The state as last looked at.
  const MonitorLook& Last() const { return last_; }

 private:
  std::vector<StateListener*> listeners_;
  MonitorLook last_;
};

// The processes service telling StateEvents each step of the program run.
class ObservedProcesses : public Processes {
 public:
  ObservedProcesses(Processes& inner, StateEvents& events) : inner_(inner), events_(events) {}
  std::int64_t Start(const std::string& path, std::string* error) override;
  bool WaitEnded(std::int64_t handle, int ms) override;
  void Terminate(std::int64_t handle) override;
  void Release(std::int64_t handle) override;
  ProcessEnd HowEnded(std::int64_t handle) const override { return inner_.HowEnded(handle); }

 private:
  struct Run {
    std::string path;
    bool told = false;  // its end was told
  };
  Processes& inner_;
  StateEvents& events_;
  std::map<std::int64_t, Run> runs_;
};

// The shutdown service telling StateEvents the request and its answer.
class ObservedShutdown : public ShutdownBackend {
 public:
  ObservedShutdown(ShutdownBackend& inner, StateEvents& events) : inner_(inner), events_(events) {}
  ShutdownOutcome Request(int mode, const std::string& commandOverride) override;
  const ShutdownBackend& Inner() const { return inner_; }

 private:
  ShutdownBackend& inner_;
  StateEvents& events_;
};

}  // namespace mg
