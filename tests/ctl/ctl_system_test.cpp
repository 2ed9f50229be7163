// mainsguardctl records the tray program, not itself, as the command a
// desktop starts at log-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ctl/ctl_system.h"
#include "tests/e2e/child_process.h"

namespace mg::ctl {
namespace {

namespace fs = std::filesystem;

TEST(CtlSystem, TheStartCommandNamesTheTrayProgram) {
  const TempRoot temp("mg-ctl-system");
  const fs::path bin = temp.Path() / "usr/bin";
  const fs::path build = temp.Path() / "build";
  fs::create_directories(bin);
  fs::create_directories(build / "ctl");
  fs::create_directories(build / "app");
  std::ofstream(bin / "mainsguard") << "";
  std::ofstream(build / "app/mainsguard") << "";

  EXPECT_EQ(TrayProgramFor((bin / "mainsguardctl").string()), (bin / "mainsguard").string());
  EXPECT_EQ(TrayProgramFor((build / "ctl/mainsguardctl").string()),
            (build / "app/mainsguard").string());
  // Without the tray program anywhere: where it would be installed.
  EXPECT_EQ(TrayProgramFor((temp.Path() / "opt/mainsguardctl").string()),
            (temp.Path() / "opt/mainsguard").string());
  EXPECT_EQ(TrayProgramFor(""), "");
  EXPECT_EQ(CtlSystemInfo().ProgramName(), "ctl_tests");
}

}  // namespace
}  // namespace mg::ctl
