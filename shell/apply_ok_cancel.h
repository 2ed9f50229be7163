#pragma once
// The buttons that end an editing pass of the main window: Apply validates,
// stores and applies the settings and keeps the window open; OK does the
// same and puts the window away; Cancel puts the stored settings back and
// puts the window away. "Away" is the tray, unless the window was opened
// while the monitoring service ran: then the program ends so that the
// service gets its port back.

#include <functional>

namespace mg {

struct AppContext;

// Copies, checks, stores and applies the settings. ok is true when every
// setting was stored (UPS write failures are reported by the write itself),
// false when the check refused the input (nothing stored then).
void ApplySettings(AppContext& ctx, bool& ok);

// Stops the LED refresh and hides the main window; monitoring goes on.
void deInitializeActions(AppContext& ctx);

void cmdApply_Click(AppContext& ctx);
void cmdOK_Click(AppContext& ctx);
void cmdCancel_Click(AppContext& ctx);

// Installs the three click handlers on the main window.
void AttachApplyOkCancel(AppContext& ctx);

}  // namespace mg
