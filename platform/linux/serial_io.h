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
};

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
