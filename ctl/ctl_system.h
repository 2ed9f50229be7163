#pragma once
// The system information of mainsguardctl. Everything is the machine's, as
// for the desktop program, except the program path: the settings record
// the command a desktop starts at log-in ("UpsStart"), and that is the
// tray program, never this command line.

#include <string>

#include "platform/linux/system_linux.h"

namespace mg::ctl {

// The tray program that belongs with the executable `exe`: "mainsguard"
// beside it (installed), else ../app/mainsguard (the build tree), else the
// path beside it even though it is missing (a package without the desktop
// program: the record still names where it would be). Empty for an empty
// `exe`.
std::string TrayProgramFor(const std::string& exe);

class CtlSystemInfo : public LinuxSystemInfo {
 public:
  std::string ProgramPath() override { return TrayProgramFor(ExecutablePath()); }
};

}  // namespace mg::ctl
