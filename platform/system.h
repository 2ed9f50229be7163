#pragma once
// System helpers: temporary directory, files, computer name, platform
// identity and the places the program keeps its state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  // The user's temporary directory ($TMPDIR or /tmp), ending in '/'.
  virtual std::string TempDirectory() = 0;
  // Names (not paths) of the regular, non-hidden files in dir whose names
  // match the shell pattern (e.g. "~*.tmp"). Empty when dir is missing.
  virtual std::vector<std::string> ListFiles(std::string_view dir, std::string_view pattern) = 0;
  // false when the file could not be deleted (in use/locked, no right, gone).
  virtual bool DeleteFile(std::string_view path) = 0;
  // true when path names an existing regular file (links followed).
  virtual bool FileExists(std::string_view path) = 0;

  // Host name, at most 15 characters; empty when it cannot be had.
  virtual std::string ComputerName() = 0;
  // 1 for the NT family (what Linux answers), 0 for the 9x family, none otherwise.
  virtual std::optional<int> PlatformType() = 0;
  // The system's version number as the program uses it (see implementations).
  virtual int WindowsVersion() = 0;

  // The running program's full path and its name without extension.
  virtual std::string ProgramPath() = 0;
  virtual std::string ProgramName() = 0;
  // The program directory: battery catalogue and language tables. No trailing '/'.
  virtual std::string ProgramDirectory() = 0;
  // The machine root: registry store, port links, shutdown record. No trailing '/'.
  virtual std::string MachineRoot() = 0;
  // The user's home folder, where file choices start. No trailing '/'.
  virtual std::string HomeDirectory() = 0;
  // true when path names an existing directory (links followed).
  virtual bool DirectoryExists(std::string_view path) = 0;
};

// Tells whether this program already runs for the current user.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // true when this process is now the only instance (the lock is held until
  // the object dies or the process ends); false when another instance holds it.
  virtual bool TryAcquire() = 0;
};

}  // namespace mg
