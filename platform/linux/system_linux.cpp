/*
 * Answers questions about the Linux host: directories, files, the host name and the program's own
 * location. Nothing is cached, so the environment, the password database and /proc/self/exe are
 * read again on each call that needs them. The home, program and machine directories come back
 * without a trailing slash, while the temporary directory has one. ProgramName and
 * ProgramDirectory both build on ExecutablePath, and MachineRoot can fall back on the home lookup
 * that HomeDirectory uses.
 */
#include "platform/linux/system_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace mg {

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to nothing both come back empty, so callers have one case to test.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The size test keeps a lone "/": "/srv//" becomes "/srv", and "//" becomes "/" rather than an
// empty path.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string UserHome() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

std::string LinuxSystemInfo::HomeDirectory() {
  std::string home = UserHome();
  return home == "/" ? home : WithoutTrailingSlash(home);
}

bool LinuxSystemInfo::DirectoryExists(std::string_view path) {
  const std::string p(path);
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LinuxSystemInfo::TempDirectory() {
  std::string dir = Env("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::vector<std::string> LinuxSystemInfo::ListFiles(std::string_view dir, std::string_view pattern) {
  std::vector<std::string> names;
  const std::string dirPath(dir);
  const std::string pat(pattern);
  DIR* d = opendir(dirPath.empty() ? "." : dirPath.c_str());
  if (!d) return names;
  const int dirFd = dirfd(d);
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.') continue;  // hidden, and "." / ".."
    if (fnmatch(pat.c_str(), name, 0) != 0) continue;
    struct stat st {};
    // Looked up relative to the open directory, so no path has to be joined. Without following
    // links, a symbolic link fails the regular-file test even when its target would pass.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool LinuxSystemInfo::FileExists(std::string_view path) {
  const std::string p(path);
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LinuxSystemInfo::DeleteFile(std::string_view path) {
  const std::string p(path);
  // Open without following a link and without blocking on a FIFO: only a
  // regular file is ours to delete.
  const int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A file that another process holds locked is in use: leave it. Holding
  // the lock ourselves while unlinking keeps that true up to the unlink.
  if (ok && flock(fd, LOCK_EX | LOCK_NB) != 0) ok = false;
  if (ok) {
    // The name must still be the file we checked.
    struct stat now {};
    // Device and inode together identify a file. With lstat, a link put in place of the name shows
    // its own inode and the deletion is refused.
    ok = lstat(p.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
  }
  if (ok) ok = unlink(p.c_str()) == 0;
  // Closing the descriptor also gives up the lock, so it has to come after the unlink.
  close(fd);
  return ok;
}

std::string LinuxSystemInfo::ComputerName() {
  char buf[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte still ends the string when
  // the name fills the rest.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  if (name.size() > 15) name.resize(15);
  return name;
}

std::optional<int> LinuxSystemInfo::PlatformType() { return 1; }

int LinuxSystemInfo::WindowsVersion() { return 0; }

std::string LinuxSystemInfo::ExecutablePath() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string LinuxSystemInfo::ProgramPath() { return ExecutablePath(); }

std::string LinuxSystemInfo::ProgramName() {
  const std::string path = ExecutablePath();
  if (path.empty()) return "mainsguard";
  // Only the last extension goes: "/opt/tool.v2.bin" gives "tool.v2".
  return fs::path(path).stem().string();
}

std::string LinuxSystemInfo::ProgramDirectory() {
  if (std::string dir = Env("MAINSGUARD_DATA_DIR"); !dir.empty()) return WithoutTrailingSlash(dir);
  const std::string exe = ExecutablePath();
  if (!exe.empty()) {
    // For "/usr/bin/mainsguard" this is "/usr/bin/../share/mainsguard", which normalizes by text
    // alone to "/usr/share/mainsguard".
    const fs::path installed = (fs::path(exe).parent_path() / ".." / "share" / "mainsguard").lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return WithoutTrailingSlash(installed.string());
  }
  return WithoutTrailingSlash(MG_SOURCE_DATA_DIR);
}

std::string LinuxSystemInfo::MachineRoot() {
  std::string root = Env("MAINSGUARD_ROOT");
  if (root.empty()) {
    if (geteuid() == 0) {
      root = "/var/lib/mainsguard";
    } else {
      std::string state = Env("XDG_STATE_HOME");
      // The XDG rules ignore a relative path.
      if (state.empty() || state.front() != '/') state = UserHome() + "/.local/state";
      root = state + "/mainsguard";
    }
  }
  root = WithoutTrailingSlash(root);
  std::error_code ec;
  // The error code overload keeps a failure from throwing; the path is returned either way.
  fs::create_directories(root, ec);
  return root;
}

}  // namespace mg
