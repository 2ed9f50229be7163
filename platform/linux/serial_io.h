#pragma once
// Internals of PosixSerialLink shared between the UI thread and the port's
// I/O thread: the transmit buffer the driver has not taken yet, the comm
// event handler and the open generation that keeps stale events away.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pump.h"
#include "platform/serial.h"

namespace mg {

struct SerialIoShared {
  std::mutex mutex;
  // Guarded by mutex.
  std::string pending;                      // bytes not yet taken by the driver
  std::function<void(CommEvent)> handler;   // runs on the UI thread
  std::uint64_t generation = 0;             // bumped on every close
  bool open = false;
  // Set by the UI thread to end the I/O thread.
  std::atomic<bool> stop{false};
  // How the open port's lines are watched (LineWatch as int). Starts as
  // found at open; the watcher moves it to polling when the driver refuses
  // change notification.
  std::atomic<int> lineWatch{static_cast<int>(LineWatch::kNone)};
  // The device path, for the one report of a port without modem lines.
  std::string device;
  // Guarded by mutex. The line levels (kLevel* bits) the handler last heard
  // of, line by line: set as each change event is handed over, and at the
  // first open. -1 before that.
  int heard = -1;
  // The open local device (-1 when closed or a network port): the levels
  // are read from it as an event is handed over.
  int fd = -1;
};

inline constexpr int kLevelCts = 1;  // CTS high
inline constexpr int kLevelCd = 2;   // CD high

// Notes that the handler is being given ev while the lines are at levels.
// Mutex held.
void NoteHeardLocked(SerialIoShared& shared, CommEvent ev, int levels);

// A freshly opened port whose lines are at levels: a change event for every
// line that differs from what the handler last heard of. Events of the
// previous opening are dropped, and its watcher may not have looked again
// before it stopped, so a line that moved around a reopen (a check that
// reconnects) would otherwise not be evaluated until it moved once more.
// The first open owes nothing and starts the record. Mutex held.
std::vector<CommEvent> OwedAtOpenLocked(SerialIoShared& shared, int levels);

// The kLevel* bits of an open local device; -1 when it has no modem lines.
int ReadLevels(int fd);

// A thread that spends its life in blocking system calls and is woken for
// its end by a signal sent to it alone (handler does nothing, installed
// without SA_RESTART: the call returns EINTR). Stop sets the flag and
// repeats the signal every 2 ms until the body has returned, so a signal
// that came just before the body blocked again is not lost.
class InterruptibleThread {
 public:
  InterruptibleThread() = default;
  ~InterruptibleThread() { Stop(); }
  InterruptibleThread(const InterruptibleThread&) = delete;
  InterruptibleThread& operator=(const InterruptibleThread&) = delete;
  // body runs on the new thread; it returns soon after stop becomes true.
  void Start(std::function<void(const std::atomic<bool>& stop)> body);
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The watch a freshly opened fd can have: kNone when TIOCMGET fails (no
// modem lines), kEvents otherwise (the watcher falls back to polling when
// the driver refuses TIOCMIWAIT).
LineWatch ProbeLineWatch(int fd);

// Says once per device, on standard error, that its lines cannot be
// watched; with MAINSGUARD_VERBOSE, also which watch every open got.
void ReportLineWatch(const std::string& device, LineWatch watch);
// Off: the note on lines that cannot be watched is left to the program,
// which says it where it matters (the command line: monitor and status).
void SetMissingLinesNote(bool on);

// Hands pending bytes to fd without blocking, as many as the driver takes.
// Call with mutex held. On a hard error (device gone) the pending bytes are
// dropped and false is returned; true otherwise (also when the driver is
// full and bytes remain).
bool FlushPendingLocked(SerialIoShared& shared, int fd);

// Queues ev for the handler on the UI thread. It is dropped there when the
// port was closed (or reopened) in between, or the link is gone.
void PostCommEvent(const std::shared_ptr<SerialIoShared>& shared, Pump& pump,
                   std::uint64_t generation, CommEvent ev);

// The body of the I/O thread of one open port: pushes the transmit buffer as
// the driver drains, watches CTS and CD and line errors, and returns soon
// after shared->stop is set and wakeFd signalled.
void RunSerialIoThread(std::shared_ptr<SerialIoShared> shared, Pump& pump, int fd, int wakeFd,
                       std::uint64_t generation);

}  // namespace mg
