#include "shell/app_context.h"

#include <cstdio>
#include <cstdlib>

namespace mg {

namespace {
bool g_strictWiring = true;
}  // namespace

void SetStrictWiring(bool strict) { g_strictWiring = strict; }

void ReportMissingWiring(const char* name) {
  std::fprintf(stderr, "mainsguard: missing wiring: %s\n", name);
  if (g_strictWiring) std::abort();
}

}  // namespace mg
