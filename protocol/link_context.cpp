#include "protocol/link_context.h"

#include <cstdio>
#include <cstdlib>

namespace mg {

void ReportMissingWiring(const char* name) {
  std::fprintf(stderr, "mainsguard: missing wiring: %s\n", name);
  std::abort();
}

}  // namespace mg
