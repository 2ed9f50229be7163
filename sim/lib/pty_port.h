#pragma once
// The pseudo-terminal the simulator program speaks on, and the link that
// makes it a COM port under the machine root.

#include <string>

namespace mg::sim {

struct PtyPort {
  int masterFd = -1;      // non-blocking, raw, 19200 baud
  std::string slavePath;  // e.g. /dev/pts/3
  std::string error;      // set when masterFd is -1
};

// Opens a new pty pair (master only; the slave is for the program to open).
PtyPort OpenPtyPort();

// Makes linkPath a symbolic link to target, creating its folder. An old
// symbolic link there is replaced (atomically); anything else (a file, a
// folder, a device) is left alone and the call fails with *error set.
bool PlacePortLink(const std::string& target, const std::string& linkPath, std::string* error);

// Removes linkPath if it is still a symbolic link to target.
void RemovePortLink(const std::string& target, const std::string& linkPath);

}  // namespace mg::sim
