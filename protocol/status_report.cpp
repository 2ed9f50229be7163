#include "protocol/status_report.h"

#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/language.h"

namespace mg {

void SetStatus(AppContext& ctx, int id) {
  if (frmMain* w = RequireService(ctx.main, "main")) w->stbStatusBar.SetPanelText(kPanelStatusText, LanguageString(id));
}

void SetStatusText(AppContext& ctx, const std::string& text) {
  if (frmMain* w = RequireService(ctx.main, "main")) w->stbStatusBar.SetPanelText(kPanelStatusText, text);
}

void SetPointer(AppContext& ctx, int pointer) {
  if (frmMain* w = RequireService(ctx.main, "main")) w->SetMousePointer(pointer);
}

}  // namespace mg
