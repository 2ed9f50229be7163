#include "platform/linux/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mg {

FlockInstanceLock::FlockInstanceLock(std::string path) : path_(std::move(path)) {}

FlockInstanceLock::~FlockInstanceLock() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

std::string FlockInstanceLock::PathFor(const std::string& machineRoot) {
  return machineRoot + "/instance-" + std::to_string(geteuid()) + ".lock";
}

bool FlockInstanceLock::TryAcquire() {
  if (held_) return true;
  error_.clear();
  if (fd_ < 0) {
    // Close-on-exec: a program started before shutdown must not inherit
    // the lock and keep the next instance out after we have gone.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      error_ = "cannot open the instance lock " + path_ + ": " + std::strerror(errno);
      return true;
    }
  }
  int rc;
  do {
    rc = flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) return false;
    error_ = "cannot lock " + path_ + ": " + std::strerror(errno);
    return true;
  }
  held_ = true;
  // The holder's process id, for whoever looks at the file.
  if (ftruncate(fd_, 0) == 0) {
    const std::string pid = std::to_string(getpid()) + "\n";
    if (pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
      // Only informative; the lock is what counts.
    }
  }
  return true;
}

}  // namespace mg
