#pragma once
// The running monitor as the network server's source: what the program
// knows of the UPS, published into the service's status the moment it
// changes.
//
//   what changed                    how it reaches the status
//   CTS or CD moved                 ctx.hooks.upsStatusChanged, called by the
//                                   comm event before the line is evaluated
//   connected, lost, boot loader    the main window's status bar (every
//                                   exchange with the UPS ends there)
//   battery status read             the status bar's "ready" after the read
//   firmware identified             the firmware boxes of the main window
//   shutdown about to happen        FSD is the engine's own flag, set by the
//                                   primary's duty (AttachNutServer)
//
// There is no polling interval between a change and a client's next query:
// each of these republishes at once, on the UI thread, into a snapshot that
// the server's thread reads without ever waiting on the UI thread.

#include <functional>

#include "net/nut_status.h"

namespace mg {

struct AppContext;

namespace nut {

class Service;

// The status as the program knows it now (UI thread):
//   stale        the port is closed or the status bar does not show a
//                connected UPS (it never answered, or stopped answering at
//                the last exchange)
//   onBattery    CTS low, lowBattery CD low, as the line evaluations read
//                them (a port without modem lines reads high)
//   firmware     the firmware text of the main window; its date under
//                "mainsguard.firmware.date"
//   configuration  ups.delay.shutdown, input.transfer.low,
//                battery.charger.current and battery.type (see
//                net/nut_configuration.h)
//   battery status  STAT, CMIN, CMAX (firmware "02.00" on) and RBS ("02.07"
//                on) as last read, under "mainsguard.battery.*"; STAT 2 (worn
//                out) or RBS 2 (change age reached) adds "RB" to ups.status
UpsStatus CurrentUpsStatus(AppContext& ctx);

// Publishes CurrentUpsStatus now and on every change listed above:
// installs ctx.hooks.upsStatusChanged and watches the main window's status
// bar and firmware boxes. Returns the detach: the hook back to a no-op and
// the watches removed; call it before the service goes. After a rebuild of
// the main window (a reload) attach again.
[[nodiscard]] std::function<void()> AttachNutStatusFeed(AppContext& ctx, Service& service);

}  // namespace nut
}  // namespace mg
