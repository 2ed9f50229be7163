/*
 * Turns successive looks at the monitoring, and the steps of the program and shutdown services,
 * into single changes told to listeners. Look compares the new state with last_ and passes each
 * difference to Tell, then gives the listeners the state itself. ObservedProcesses and
 * ObservedShutdown wrap the real services: they forward each call and tell the matching change, so
 * callers use them like the services they wrap.
 */
#include "monitoring/state_events.h"

#include <algorithm>

namespace mg {

std::string_view EventName(StateChange::Kind kind) {
  switch (kind) {
    case StateChange::kConnected: return "connected";
    case StateChange::kConnectionLost: return "connection-lost";
    case StateChange::kMainsFailed: return "mains-failed";
    case StateChange::kMainsReturned: return "mains-returned";
    case StateChange::kCriticalBegan: return "critical-began";
    case StateChange::kCriticalEnded: return "critical-ended";
    case StateChange::kCountdownStarted: return "countdown-started";
    case StateChange::kProgramStarted: return "program-run";
    case StateChange::kShutdownRequested: return "shutdown-requested";
    // These four belong to a run or a request that is already named, so they get no event name of
    // their own.
    case StateChange::kProgramNotStarted:
    case StateChange::kProgramEnded:
    case StateChange::kProgramKilled:
    case StateChange::kShutdownAnswered: return "";
  }
  return "";
}

void StateEvents::Add(StateListener* listener) { listeners_.push_back(listener); }

// Erases every entry equal to the pointer; a listener added twice is gone after one call.
void StateEvents::Remove(StateListener* listener) { std::erase(listeners_, listener); }

void StateEvents::Tell(const StateChange& change) {
  // A listener may go while it is told (the journal ends with the run).
  const std::vector<StateListener*> now = listeners_;
  // The copy keeps the loop valid while the list changes, and the search skips a listener removed
  // by one told earlier. A listener added meanwhile first hears the next change.
  for (StateListener* l : now)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->Changed(change);
}

void StateEvents::Look(const MonitorLook& now) {
  const MonitorLook before = last_;
  // Stored before anything is told, so a listener that calls Last() finds the new port and
  // firmware. The flags compared below are each stored just before their own change is told.
  last_.portOpen = now.portOpen;
  last_.ending = now.ending;
  last_.port = now.port;
  last_.firmware = now.firmware;
  last_.countdownMs = now.countdownMs;
  if (now.connected != before.connected) {
    last_.connected = now.connected;
    if (now.connected) {
      Tell(StateChange(StateChange::kConnected, now.port, now.firmware));
    } else if (!now.ending) {
      Tell(StateChange(StateChange::kConnectionLost, now.port));
    }
  }
  // While the port is closed the line states in last_ stay as they were. If the mains failed
  // before closing and are still failed on reopening, nothing is told again; if they returned
  // meanwhile, that is told then.
  if (now.portOpen) {
    if (now.mainsFailed != before.mainsFailed) {
      last_.mainsFailed = now.mainsFailed;
      Tell(StateChange(now.mainsFailed ? StateChange::kMainsFailed : StateChange::kMainsReturned));
    }
    if (now.critical != before.critical) {
      last_.critical = now.critical;
      Tell(StateChange(now.critical ? StateChange::kCriticalBegan : StateChange::kCriticalEnded));
    }
  }
  if (now.counting != before.counting) {
    last_.counting = now.counting;
    // Only the start of a countdown is told; its end is just recorded, so that the next start
    // counts as a change.
    if (now.counting) Tell(StateChange::Countdown(now.countdownMs));
  }
  const std::vector<StateListener*> listeners = listeners_;
  // Passes last_ rather than now, so with a closed port the listeners see the line states kept
  // from the last open one.
  for (StateListener* l : listeners) l->Seen(last_);
}

std::int64_t ObservedProcesses::Start(const std::string& path, std::string* error) {
  // Kept locally because the caller may pass no error string, while the change needs the reason
  // either way.
  std::string why;
  const std::int64_t handle = inner_.Start(path, &why);
  if (error != nullptr) *error = why;
  if (handle == 0) {
    events_.Tell(StateChange(StateChange::kProgramNotStarted, path, why));
  } else {
    runs_[handle] = {path, false};
    events_.Tell(StateChange(StateChange::kProgramStarted, path));
  }
  return handle;
}

bool ObservedProcesses::WaitEnded(std::int64_t handle, int ms) {
  const bool ended = inner_.WaitEnded(handle, ms);
  const auto it = runs_.find(handle);
  // A handle may be waited on again after its end, so told limits the report to one; an unknown
  // handle is only passed through.
  if (!ended || it == runs_.end() || it->second.told) return ended;
  it->second.told = true;
  StateChange end(StateChange::kProgramEnded, it->second.path);
  end.end = inner_.HowEnded(handle);
  events_.Tell(end);
  return ended;
}

void ObservedProcesses::Terminate(std::int64_t handle) {
  // Ended meanwhile: that is its own end, not a kill.
  if (WaitEnded(handle, 0)) return;
  inner_.Terminate(handle);
  const auto it = runs_.find(handle);
  if (it == runs_.end()) return;
  // Marks the end as told, so a later WaitEnded does not report the killed program as ended by
  // itself.
  it->second.told = true;
  events_.Tell(StateChange(StateChange::kProgramKilled, it->second.path));
}

void ObservedProcesses::Release(std::int64_t handle) {
  runs_.erase(handle);
  inner_.Release(handle);
}

ShutdownOutcome ObservedShutdown::Request(int mode, const std::string& commandOverride) {
  StateChange asked(StateChange::kShutdownRequested, commandOverride);
  asked.mode = mode;
  events_.Tell(asked);
  ShutdownOutcome outcome = inner_.Request(mode, commandOverride);
  // Carries the command that was run, which can differ from the override told with the request,
  // for instance when that was empty.
  StateChange answer(StateChange::kShutdownAnswered, outcome.command, outcome.error);
  answer.mode = mode;
  answer.ok = outcome.ok;
  events_.Tell(answer);
  return outcome;
}

}  // namespace mg
