#pragma once
// Connecting to the UPS and identifying it.
//
// ConnectUps is the one way contact is made: it opens the port chosen in
// cmbCOMPorts, probes the UPS, tells normal firmware from its boot loader,
// proves the UPS answers a read command, identifies the firmware on the
// first contact after the main window loaded (ctx.link.connectedOnce), and
// shows the outcome in the status bar (panel 2: running status; panel 3:
// connection picture and text) and in the tray icon. DisconnectUps is its
// counterpart.
//
// Status bar and tray, by outcome:
//   connected         panel 3 picture 2 + string 1114, panel 2 string 1101,
//                     tray icon 1/1400 (3/1402 while tray monitoring is on)
//   boot loader       panel 3 picture 2 + 1114, panel 2 1116, tray untouched
//   failed            panel 3 picture 1 + 1113, panel 2 1103, tray 2/1401
//   disconnected      panel 3 picture 1 + 1113, panel 2 1104, tray 2/1401
//
// Threading: UI thread only. Every wait inside lets events run.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mg {

struct LinkContext;

// The fixed checklist of a UPS that answers the probe but not the read
// command (English in every language: the port names in it are the user's).
inline constexpr std::string_view kChecklistNoOtherProgram = "1. No other program is using port ";
inline constexpr std::string_view kChecklistAdministrator =
    "2. Your logged on as an administrator (Windows NT only)";
inline constexpr std::string_view kChecklistInstalled = "port is installed in your PC";

// Opens the port and makes contact; see the table above for what it shows.
// true when the UPS answered as normal firmware and answered the read
// command, or answered as boot loader and identified itself. false
// otherwise. With showErrors a failure shows its message box (error icon)
// and leaves the port closed; without, no box is shown and a port whose UPS
// did not answer stays open. The receive buffer is discarded at the end.
bool ConnectUps(LinkContext& ctx, bool showErrors);

// Closes the port (when open), discards the receive buffer and shows the
// disconnected state.
void DisconnectUps(LinkContext& ctx);

// Mode 0: "@swrd" (normal firmware), mode 1: "@vubp#" (boot loader); other
// modes return false without sending. On an answer, fills
// txtFirmware_Version ("UPG " / "USV " / nothing, then the version) and
// txtFirmware_Date (8 characters as sent) from the "V:" layout and returns
// true; without one the boxes keep their contents and the result is false.
bool ReadFirmwareIdentity(LinkContext& ctx, std::int32_t mode);

// Identifies a UPS in its boot loader (status 1106, then 1107 on success).
// On failure: information box 1002 + 1009, then DisconnectUps; false.
// Either way the firmware update frame is shown from boot loader "02.00"
// on and hidden below, where string 1056 is shown once per run.
bool BootModeIdentify(LinkContext& ctx);

}  // namespace mg
