/*
 * Passes status texts and pointer shapes on to the reporter in ctx.status, fetched afresh on each
 * call; when it is null the update is dropped and the caller simply carries on.
 */
#include "protocol/status_report.h"

#include "protocol/link_context.h"
#include "protocol/status_controls.h"
#include "support/language.h"

namespace mg {

// The language string is looked up only once a reporter is found, and the panel receives finished
// text, not the id.
void SetStatus(LinkContext& ctx, int id) {
  if (StatusReporter* r = RequireService(ctx.status, "status")) r->ShowPanelText(kPanelStatusText, LanguageString(id));
}

void SetStatusText(LinkContext& ctx, const std::string& text) {
  if (StatusReporter* r = RequireService(ctx.status, "status")) r->ShowPanelText(kPanelStatusText, text);
}

void SetPointer(LinkContext& ctx, int pointer) {
  if (StatusReporter* r = RequireService(ctx.status, "status")) r->ShowPointer(pointer);
}

}  // namespace mg
