#pragma once
// SystemInfo and InstanceLock for tests: answers from public fields; the
// "files" of ListFiles/DeleteFile are a list of names per directory.

#include <map>
#include <set>

#include "platform/system.h"

namespace mg {

class FakeSystemInfo : public SystemInfo {
 public:
  std::string TempDirectory() override { return tempDirectory; }
  std::vector<std::string> ListFiles(std::string_view dir, std::string_view pattern) override;
  bool DeleteFile(std::string_view path) override;
  // A name listed in files under its directory.
  bool FileExists(std::string_view path) override;
  std::string ComputerName() override { return computerName; }
  std::optional<int> PlatformType() override { return platformType; }
  int WindowsVersion() override { return windowsVersion; }
  std::string ProgramPath() override { return programPath; }
  std::string ProgramName() override { return programName; }
  std::string ProgramDirectory() override { return programDirectory; }
  std::string MachineRoot() override { return machineRoot; }
  std::string HomeDirectory() override { return homeDirectory; }
  // A directory listed in directories, or one that files holds.
  bool DirectoryExists(std::string_view path) override;

  std::string tempDirectory = "/tmp/";
  std::string computerName = "testhost";
  std::optional<int> platformType = 1;
  int windowsVersion = 0;
  std::string programPath = "/usr/bin/mainsguard";
  std::string programName = "mainsguard";
  std::string programDirectory = "/usr/share/mainsguard";
  std::string machineRoot = "/var/lib/mainsguard";
  std::string homeDirectory = "/home/user";
  std::set<std::string> directories = {"/home/user"};  // without trailing '/'

  // Files by directory (directory as passed, with its trailing '/').
  // ListFiles matches the pattern with fnmatch.
  std::map<std::string, std::vector<std::string>> files;
  std::set<std::string> locked;              // full paths that DeleteFile refuses
  std::vector<std::string> listed;           // "dir|pattern" of every ListFiles
  std::vector<std::string> deleteAttempts;   // every path DeleteFile was given
};

class FakeInstanceLock : public InstanceLock {
 public:
  bool TryAcquire() override {
    ++calls;
    return !otherInstanceRuns;
  }
  bool otherInstanceRuns = false;
  int calls = 0;
};

}  // namespace mg
