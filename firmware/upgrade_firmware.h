#pragma once
// The firmware tab's buttons: choose an image, start the upgrade, cancel it.
//
// UpgradeFirmware, by outcome:
//   no file name, no such file        1049, nothing sent
//   unreadable                        1049, nothing sent
//   shorter than the image window     2300, nothing sent
//   header without "UPG"              2301, nothing sent
//   image read                        the dialogue (upgrade_protocol.h)
// On every path the window's buttons (cmdApply, cmdCancel, cmdOK,
// cmdDefaultValues as it was) and the default mouse pointer come back.
//
// Threading: UI thread only.

#include <optional>
#include <string>

#include "firmware/upgrade_protocol.h"

namespace mg {

struct FirmwareContext;

// Enabled state of the controls an upgrade must not have touched while it
// runs (port list, file box and button, start button) and the title bar's
// help button. The cancel button is left alone: it stays usable.
void EnableUpgradeControls(FirmwareContext& ctx, bool enable);

// Checks and reads the image file, then runs the dialogue; see above.
// The dialogue's outcome, or nothing when the file was refused (its
// message was shown and nothing was sent).
std::optional<UpgradeOutcome> UpgradeFirmware(FirmwareContext& ctx, const std::string& fileName);

// Controls off, bar and percentage at 0, UpgradeFirmware with txtBinFile,
// controls on; the outcome as UpgradeFirmware's. Does nothing and gives
// nothing while an upgrade already runs. cmdStartUpgrade_Click is this for
// the button; a front end without a window button calls it for the outcome.
std::optional<UpgradeOutcome> StartUpgrade(FirmwareContext& ctx);
void cmdStartUpgrade_Click(FirmwareContext& ctx);

// Asks a running upgrade to stop before its next block (message 1051 and
// the closing step follow); bar and percentage back to 0. The controls are
// enabled here only when no upgrade runs: a running one enables them when
// it has finished, so the port and the file cannot change under it.
void cmdCancelUpgrade_Click(FirmwareContext& ctx);

// Installs the click handlers of cmdStartUpgrade and cmdCancelUpgrade on
// the main window. cmdOpenBinFile needs the program's file dialogs, which
// live above this layer: the shell wires it (AttachMainWindowRules).
void AttachFirmware(FirmwareContext& ctx);

}  // namespace mg
