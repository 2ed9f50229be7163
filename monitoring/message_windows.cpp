/*
 * Builds a notice window, puts it on screen and handles its closing. MultibleMessageForm drives
 * the order: it takes a slot, loads the form, hands over the text, activates it, then passes it to
 * the view and posts the desktop notice. Closing only marks and hides the form; its slot is reused
 * by a later notice.
 */
#include "monitoring/message_windows.h"

#include <algorithm>
#include <vector>

#include "platform/notifications.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"
#include "support/language.h"

namespace mg {

frmMsg::frmMsg() : Form("frmMsg") {
  caption = "@700";
  SetSizeTwips(4800, 2400);
  for (Control* c : std::initializer_list<Control*>{&Image1, &ImageList1, &lblMessage, &cmdOK}) {
    Register(*c);
  }
  cmdOK.SetCaption("@701");
  cmdOK.OnClick = [this] { Unload(); };
  OnQueryUnload = [this](int&, int) { Unload(); };
  OnActivate = [this] { Form_Activate(); };
}

void MakeTopmost(MonitorContext& ctx, Form& form) {
  RequireService(ctx.monitorEvents, "monitorEvents")->MakeTopmost(form);
}

bool frmMsg::CanAnimateWindows(MonitorContext&) {
  // The sliding hide is drawn by our own view on every desktop, so the
  // system's version is not asked.
  return true;
}

void frmMsg::Form_Load(MonitorContext& ctx) {
  mCanAnimate = CanAnimateWindows(ctx);
  animateOption_ = ctx.settings.gVar.AnimateWindows == 1;
  TranslateForm(*this);
  ImageList1.SetBackColor(kWindowBackColor);
  (void)Image1.SetPicture(&ImageList1, 1);
  SetExStyle(ExStyle() | kWsExTopmost);
  MakeTopmost(ctx, *this);
}

// Tag has to be set before activation, or the label would show an older or empty text.
void frmMsg::Form_Activate() { lblMessage.SetCaption(Tag); }

void frmMsg::Unload() {
  // OK and the close box both end here; a second call changes nothing.
  if (unloaded_) return;
  unloaded_ = true;
  // Decided before the hide, so that a view reacting to it already finds the choice.
  hideAnimated_ = animateOption_ && mCanAnimate;
  SetVisible(false);
}

std::shared_ptr<frmMsg> MultibleMessageForm(MonitorContext& ctx, const std::string& text,
                                            NoticeKind kind, const std::string& noticeAddition) {
  auto window = std::make_shared<frmMsg>();
  if (ctx.monitoringControls) {
    auto& slots = ctx.monitoringControls->mMessageWindows;
    // The cast requires every window in this list to be a frmMsg.
    auto slot = std::find_if(slots.begin(), slots.end(), [](const std::shared_ptr<Form>& w) {
      return w == nullptr || static_cast<frmMsg&>(*w).Unloaded();
    });
    // With both initial slots open, a third notice grows the list to three; insert returns a fresh
    // iterator, as growth may invalidate the old one.
    if (slot == slots.end()) slot = slots.insert(slots.end(), nullptr);
    *slot = window;
  }
  window->Form_Load(ctx);
  window->Tag = text;
  window->SetVisible(true);
  window->Activated();
  RequireService(ctx.monitorEvents, "monitorEvents")->ShowMessageWindow(*window);
  if (ctx.notifications) {
    ctx.notifications->Post(kind, LanguageString(700),
                            noticeAddition.empty() ? text : text + "\n" + noticeAddition);
  }
  return window;
}

}  // namespace mg
