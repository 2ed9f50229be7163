#include "protocol/status_report.h"

#include "protocol/status_controls.h"
#include "shell/app_context.h"
#include "support/language.h"

namespace mg {

void SetStatus(AppContext& ctx, int id) {
  if (StatusReporter* r = RequireService(ctx.status, "status")) r->ShowPanelText(kPanelStatusText, LanguageString(id));
}

void SetStatusText(AppContext& ctx, const std::string& text) {
  if (StatusReporter* r = RequireService(ctx.status, "status")) r->ShowPanelText(kPanelStatusText, text);
}

void SetPointer(AppContext& ctx, int pointer) {
  if (StatusReporter* r = RequireService(ctx.status, "status")) r->ShowPointer(pointer);
}

}  // namespace mg
