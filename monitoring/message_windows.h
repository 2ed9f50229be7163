#pragma once
// The message windows: each power-failure notice, battery message and the
// shutdown notice opens a small window of its own (frmMsg), modeless and on
// top of other windows. Several can be open at once, each closes on its
// own, and opening one never waits: the monitoring timers and line events
// go on while they are shown.
//
// Threading: UI thread only.

#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/notifications.h"

namespace mg {

struct MonitorContext;

class frmMsg : public Form, public std::enable_shared_from_this<frmMsg> {
 public:
  frmMsg();

  // The load handler: captions translated, picture shown, window made
  // topmost; mCanAnimate from CanAnimateWindows, and the expert option
  // gVar.AnimateWindows taken for the unload (the window may outlive the
  // run whose settings it was opened under).
  void Form_Load(MonitorContext& ctx);
  // The activate handler: the label takes the text from Tag.
  void Form_Activate();
  // OK and the window's close box: the window unloads (hidden, with the
  // slide when gVar.AnimateWindows was 1 at the load and the system can
  // animate).
  void Unload();

  // true once the window has been unloaded.
  bool Unloaded() const { return unloaded_; }
  // Set by Unload: the view hides this window with a 500 ms slide from top
  // to bottom instead of closing it at once.
  bool HideAnimated() const { return hideAnimated_; }

  // Whether the system can slide a window away: on this platform always.
  static bool CanAnimateWindows(MonitorContext& ctx);

  std::string Tag;  // the message text, handed to the label on activation
  bool mCanAnimate = false;

  PictureBox Image1{"Image1"};
  ImageList ImageList1{"ImageList1", 1};
  Label lblMessage{"lblMessage"};
  CommandButton cmdOK{"cmdOK"};

 private:
  bool unloaded_ = false;
  bool hideAnimated_ = false;
  bool animateOption_ = false;
};

// Puts `form` above every other window (ctx.monitorEvents, the window
// layer's); without a view it does nothing. The message windows use it, and
// so do the other windows that must not get lost behind others.
void MakeTopmost(MonitorContext& ctx, Form& form);

// Shows text in a new message window and returns at once. The window is
// kept in the main window's mMessageWindows (MonitoringControls; the first
// free slot: empty or holding a window already closed; the list grows when
// every window in it is open) and put on screen through ctx.monitorEvents; a
// desktop notice of kind with the same text (and, on a line of its own,
// noticeAddition when it is not empty) goes out through ctx.notifications
// where there is one. Without a main window the window is still created
// and shown. A view that draws the window holds it (shared_from_this) for
// as long as it is on screen, so a closed window is freed once its view has
// gone, and months of notices do not add up.
std::shared_ptr<frmMsg> MultibleMessageForm(MonitorContext& ctx, const std::string& text,
                                            NoticeKind kind = NoticeKind::kOther,
                                            const std::string& noticeAddition = {});

}  // namespace mg
