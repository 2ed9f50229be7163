// Crash safety of the settings store, run by hand: kills a process in the
// middle of settings saves ROUNDS times (default 1000) and reports how many
// stores were intact afterwards (opened, passed SQLite's integrity check,
// held the old or the new settings whole).
//
//   build/bench/store_crash_bench [ROUNDS] [SEED]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/settings/store_crash_harness.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
  char tmpl[] = "/tmp/mg-store-crash-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const mg::crash::CrashReport r = mg::crash::RunCrashRounds(tmpl, rounds, seed);
  std::filesystem::remove_all(tmpl);
  for (const std::string& f : r.failures) std::printf("%s\n", f.c_str());
  std::printf("%d of %d stores intact (old settings %d, new settings %d)\n", r.intact, r.rounds,
              r.heldA, r.heldB);
  return r.intact == r.rounds ? 0 : 1;
}
