#pragma once
// The main window's first activation: it connects again, this time with
// error messages, and reads the UPS's configuration into the window. Also
// the tab visibility and edit permission it (and every apply) settles.
//
// Threading: UI thread only.

namespace mg {

struct AppContext;

// Boot loader: hides the UPS settings tab (1) and the service tab (4) and
// changes nothing else. Otherwise: with tray monitoring stored as on
// (MonitorSettings.UPSinstall 1) the UPS settings, the firmware update
// controls and the defaults button are disabled and mEditable is false;
// else they are enabled and mEditable is true. The line on each of the two
// tabs that says why they are locked is shown exactly while they are. Tab 4 is shown exactly when
// the monitoring service was not running at load.
void CheckSSTABVisibleProperty(AppContext& ctx);

// Once per load of the window (ctx.shell.mainActivated): CheckSSTABVisibleProperty,
// then, when editing is allowed, ConnectUps with messages and on success
// ReadUpsConfiguration without verification; or, while tray monitoring is
// on, only the read (the start-up connection made contact).
void Form_Activate(AppContext& ctx);

}  // namespace mg
