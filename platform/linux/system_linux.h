#pragma once
// SystemInfo on Linux: the temporary directory, files, host name, and the
// places the program keeps its data and state, from the environment and
// /proc/self/exe.

#include "platform/system.h"

namespace mg {

class LinuxSystemInfo : public SystemInfo {
 public:
  // $TMPDIR when set and not empty, else /tmp; always ending in '/'.
  std::string TempDirectory() override;
  // Regular files only (no directories, links, devices), no hidden (dot)
  // files; the pattern is matched with fnmatch, case-sensitive as file
  // names are here. Sorted by name. Empty when dir cannot be read.
  std::vector<std::string> ListFiles(std::string_view dir, std::string_view pattern) override;
  // Deletes a regular file unless another process holds an flock on it
  // (the way programs here mark a file as in use). false when the file is
  // locked, not a regular file, cannot be opened to check the lock, or
  // cannot be unlinked.
  bool DeleteFile(std::string_view path) override;
  // stat() follows links: a link to a regular file counts.
  bool FileExists(std::string_view path) override;
  // gethostname, cut to 15 characters (the length of the name the program
  // reports to its service); empty on failure.
  std::string ComputerName() override;
  // 1: Linux answers as the NT family.
  std::optional<int> PlatformType() override;
  // 0: a member of the NT family newer than the versions the program tells
  // apart (3, 4, 5). Callers only look for 1, the oldest family member.
  int WindowsVersion() override;
  // From /proc/self/exe; empty when it cannot be read.
  std::string ProgramPath() override;
  // The executable's file name without extension ("mainsguard").
  std::string ProgramName() override;
  // $MAINSGUARD_DATA_DIR when set; else <exe dir>/../share/mainsguard when
  // that exists (an installed program); else the source tree's data folder
  // (a program run from its build tree).
  std::string ProgramDirectory() override;
  // $MAINSGUARD_ROOT when set; else /var/lib/mainsguard for root; else
  // $XDG_STATE_HOME/mainsguard or ~/.local/state/mainsguard. Created when
  // missing (a failure to create shows later, when a file there is used).
  std::string MachineRoot() override;
  // $HOME when set and not empty, else the user's entry in the password
  // database, else /tmp.
  std::string HomeDirectory() override;
  bool DirectoryExists(std::string_view path) override;

  // This process's executable, from /proc/self/exe; empty when unreadable.
  static std::string ExecutablePath();
};

}  // namespace mg
