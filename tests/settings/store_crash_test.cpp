// A settings save killed with SIGKILL at random points leaves the SQLite
// store intact and holding the old or the new settings, never a mix. The
// long run (1000 kills) is build/bench/store_crash_bench.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/settings/store_crash_harness.h"

namespace mg::crash {
namespace {

TEST(StoreCrash, KilledSavesLeaveTheOldOrTheNewSettings) {
  char tmpl[] = "/tmp/mg-store-crash-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;

  const CrashReport r = RunCrashRounds(root, 40, 20261216);
  std::filesystem::remove_all(root);

  for (const std::string& f : r.failures) ADD_FAILURE() << f;
  EXPECT_EQ(r.intact, r.rounds);
  // Both sets turned up, so the kills did land across saves.
  EXPECT_GT(r.heldA, 0);
  EXPECT_GT(r.heldB, 0);
}

}  // namespace
}  // namespace mg::crash
