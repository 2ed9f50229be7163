/*
 * Works out the tray program's path from an executable's own path and from what exists on disk.
 */
#include "ctl/ctl_system.h"

#include <filesystem>

namespace mg::ctl {

std::string TrayProgramFor(const std::string& exe) {
  if (exe.empty()) return {};
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(exe).parent_path();
  const fs::path beside = dir / "mainsguard";
  const fs::path built = (dir / ".." / "app" / "mainsguard").lexically_normal();
  std::error_code ec;
  // These exists overloads don't throw; a check that fails counts as missing.
  if (!fs::exists(beside, ec) && fs::exists(built, ec)) return built.string();
  return beside.string();
}

}  // namespace mg::ctl
