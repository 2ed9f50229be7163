/*
 * Ends the process when required wiring is absent, but lets callers carry on when the optional
 * history is absent or fails.
 */
#include "protocol/link_context.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/history.h"
#include "platform/pump.h"

namespace mg {

void ReportMissingWiring(const char* name) {
  std::fprintf(stderr, "mainsguard: missing wiring: %s\n", name);
  std::abort();
}

void RecordHistory(LinkContext& ctx, std::string_view event, std::string detail) {
  // Without a pump there is no clock to stamp the row, so the event is dropped silently.
  if (ctx.history == nullptr || ctx.pump == nullptr) return;
  const HistoryEvent row{ctx.pump->WallClockMs(), std::string(event), std::move(detail)};
  std::string error;
  // Prints row.event because a string_view need not end in the null that %s relies on.
  if (!ctx.history->Append(row, &error))
    std::fprintf(stderr, "mainsguard: the event %s was not recorded: %s\n", row.event.c_str(), error.c_str());
}

}  // namespace mg
