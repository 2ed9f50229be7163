#pragma once
// Writing the edited UPS parameters to the UPS, and the main window's apply
// step for the UPS (connect, write, read back with verification).
//
// Threading: UI thread only. The serial waits let events run; on the
// port-open apply path the apply, cancel, OK and default-values buttons are
// disabled until it ends.

#include <cstdint>
#include <vector>

namespace mg {

struct ConfigurationContext;
struct LinkState;

// The setting commands in the order they are written, with the firmware
// version each needs ("" for every version): TWL, SDT, POT, then from
// "02.00" PFL, CTL, CTH, AGE, from "02.07" DIT, LTL, CCD, RCL, RCH, and
// LCS last.
std::vector<std::int32_t> WriteOrderForFirmware(const LinkState& link);

// Sends every setting command the firmware knows (WriteOrderForFirmware),
// each forced, and stops at the first that gets no full answer in time
// (UpsParameters keeps each value that was sent). A command of the battery
// group while no battery type is selected counts as unanswered, so the
// write stops there. Incomplete, or the port closed: information box 1003
// and status 1108. Whatever happened, the receive buffer is emptied, the
// status ends at 1107 and the pointer goes back to the default.
void WriteUpsConfiguration(ConfigurationContext& ctx);

// The main window's apply step for the UPS.
// - UPS in its boot loader, or the port closed: connect (with messages);
//   when that works read the configuration without verification and enable
//   cmdApply, cmdCancel, cmdOK, disable cmdDefaultValues. Nothing is written.
// - Port open: connect (with messages; on failure stop, buttons as they
//   were); disable the four buttons; when a configuration has been read
//   since the window was set up, write it, sleep 1000 ms without letting
//   events run (the UPS stores what it took), and read it back with
//   verification; then read once more without. When that read fails, ask
//   (Yes/No) whether to go on: No leaves cmdOK disabled. cmdDefaultValues
//   gets back the state it had.
void ApplyConfigurationToUps(ConfigurationContext& ctx);

// The pause between the write and the verifying read.
inline constexpr int kSettleAfterWriteMs = 1000;

}  // namespace mg
