#pragma once
// Whether a firmware upgrade owns the line right now.
//
// From the upgrade's connection to the end of its closing phase the port
// carries a transfer that nothing may interrupt: a reconnect would close
// and reopen the port under it, a probe or read would mix its bytes into
// the blocks and discard the UPS's answers. Code that reacts to the line on
// its own accord (the comm-event handler on a CTS or CD change, timers that
// reconnect) looks at this flag and leaves the port alone while it is set;
// the line states are evaluated again when the upgrade has finished (the
// main window is reloaded then).
//
// Threading: UI thread only.

namespace mg {

// Set by the firmware upgrade for the whole of its dialogue with the UPS,
// cleared on every way out of it.
extern bool g_upgradeInProgress;

}  // namespace mg
