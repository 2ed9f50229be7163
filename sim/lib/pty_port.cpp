#include "sim/lib/pty_port.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace mg::sim {

namespace {
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

PtyPort OpenPtyPort() {
  PtyPort p;
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    p.error = Errno("posix_openpt");
    return p;
  }
  char name[PATH_MAX];
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    p.error = Errno("pty set-up");
    close(fd);
    return p;
  }
  // Raw 19200 8N1 on the pair, so nothing is echoed or translated before the
  // program sets its own mode. The settings stay with the pair while the
  // master is open, across the program's closes and reopens.
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcsetattr(fd, TCSANOW, &t);
  }
  p.masterFd = fd;
  p.slavePath = name;
  return p;
}

bool PlacePortLink(const std::string& target, const std::string& linkPath, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(linkPath).parent_path(), ec);
  struct stat st{};
  if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = linkPath + " exists and is not a symbolic link; not replaced";
    return false;
  }
  // A fresh link beside it, renamed over the old one: the name never
  // points nowhere in between.
  const std::string tmp = linkPath + ".new." + std::to_string(getpid());
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0) {
    *error = Errno(("symlink " + tmp).c_str());
    return false;
  }
  if (rename(tmp.c_str(), linkPath.c_str()) != 0) {
    *error = Errno(("rename to " + linkPath).c_str());
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

void RemovePortLink(const std::string& target, const std::string& linkPath) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(linkPath.c_str(), buf, sizeof buf - 1);
  if (n < 0) return;
  buf[n] = '\0';
  if (target == buf) unlink(linkPath.c_str());
}

}  // namespace mg::sim
