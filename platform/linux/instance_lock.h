#pragma once
// Single instance through a lock file held with flock for the life of the
// process (or of this object). The kernel drops the lock when the process
// ends, however it ends, so a crashed instance never blocks the next one,
// and two processes starting at the same moment cannot both win.

#include <string>

#include "platform/system.h"

namespace mg {

class FlockInstanceLock : public InstanceLock {
 public:
  // path: the lock file; created when missing, never deleted (deleting it
  // would let a later process lock a new file while we hold the old one).
  explicit FlockInstanceLock(std::string path);
  ~FlockInstanceLock() override;
  FlockInstanceLock(const FlockInstanceLock&) = delete;
  FlockInstanceLock& operator=(const FlockInstanceLock&) = delete;

  // The lock file of the current user under a machine root:
  // "<root>/instance-<uid>.lock". It lives in the machine root rather than
  // in $XDG_RUNTIME_DIR because the root is what one running program owns
  // (its store, its port links): two programs on different roots do not
  // get in each other's way, two on the same root and user must not run.
  static std::string PathFor(const std::string& machineRoot);

  // true when this object now holds the lock (again true on a repeated
  // call); false when another process holds it. When the lock file cannot
  // be opened at all (no such directory, no right), the answer is true and
  // Error() tells why: a missing lock file must not keep the program from
  // running; the serial port's own exclusive lock still keeps two
  // programs off one UPS.
  bool TryAcquire() override;

  // The reason the last TryAcquire could not use the lock file; empty when
  // it could.
  const std::string& Error() const { return error_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool held_ = false;
  std::string error_;
};

}  // namespace mg
