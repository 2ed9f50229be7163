#pragma once
// SIGTERM and SIGINT (log-off, system shutdown, service stop, Ctrl+C) as
// something a loop can wait for. The signal handler only writes one byte
// per signal to a pipe; the read end is watched by the caller's own loop
// (a socket notifier, a poll, or PumpSignalWatch below), where the program
// ends in order instead of dying in the middle of an exchange.
//
// Only one TerminationSignals may exist at a time: the handlers are
// process-wide. Other signals keep their disposition (SIGHUP still ends
// the process; SIGPIPE is the caller's business).
//
// Threading: construct and destroy on one thread; ReadFd and Take from the
// thread that watches the pipe.

#include <functional>
#include <thread>

#include "platform/pump.h"

namespace mg {

class TerminationSignals {
 public:
  // Opens the pipe and installs the handlers (SA_RESTART, so that a signal
  // does not cut a blocking call short elsewhere in the program). When the
  // pipe cannot be made, nothing is installed, ReadFd is -1 and the signals
  // keep their default action.
  TerminationSignals();
  // Puts the default actions back, then closes the pipe.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Readable (non-blocking) once a signal arrived and until Take; -1 when
  // the watch could not be set up.
  int ReadFd() const { return fds_[0]; }

  // Reads what is pending without waiting: how many signals arrived since
  // the last call (0 when none).
  int Take();

 private:
  int fds_[2] = {-1, -1};
};

// Posts onSignal to the pump once per SIGTERM/SIGINT, from a thread of its
// own that waits on the signal pipe, so that the call runs on the UI
// thread even inside a handler's wait (where the pump processes events).
// For loops without a socket notifier of their own (EventLoopPump).
class PumpSignalWatch {
 public:
  PumpSignalWatch(Pump& pump, std::function<void()> onSignal);
  // Stops the thread; afterwards, as ~TerminationSignals.
  ~PumpSignalWatch();
  PumpSignalWatch(const PumpSignalWatch&) = delete;
  PumpSignalWatch& operator=(const PumpSignalWatch&) = delete;

 private:
  void Watch();
  Pump& pump_;
  std::function<void()> onSignal_;
  TerminationSignals signals_;
  int stopFd_ = -1;  // an eventfd that ends the thread
  std::thread thread_;
};

}  // namespace mg
