#pragma once
// The firmware upgrade dialogue with the UPS.
//
//   program                          UPS
//   "#upgr" CR (paced)               restarts into its boot loader
//   2000 ms pause
//   "@uprd#" CR (paced)              echo "@uprd#", then "sendit"
//   block k: 152 hex chars, no CR,   echo, then "sendit" (next block),
//     no pacing                      "resend" (same block again) or, after
//                                    the last block, "endeok" + 110-byte text
//   1000 ms, "@nwst#" CR (paced)     echo, restarts into the new firmware
//   1000 ms, main window reloaded
//
// Every answer is awaited for at most 1200 ms; the parts of one answer are
// examined together, so a verdict split across two reads still counts.
// A block is never skipped:
// after "resend" or a silent UPS the same block goes again, also when the
// user answers Retry to message 1052.
//
// Outcomes of RunUpgradeProtocol (messages are information boxes unless
// marked; "closing" is the "@nwst#" step and the main window reload):
//
//   outcome        message                            then
//   NotConnected   ConnectUps's own                   nothing sent
//   NoStart        1050                               closing
//   Cancelled      1051 (cmdCancelUpgrade)            closing, before the next block
//   Refused        1052 (error, Retry/Cancel) Cancel  closing
//   NoAnswer       1054 + " " + block (error)         closing
//   Completed      1053 + CR + the UPS's text         closing
//   NotConfirmed   2303 (error): all blocks, no end   closing
//   LineLost       2302 + " " + block (error)         no closing: the port is gone
//   Ending         none (the program is ending)       "@nwst#" at once, port closed,
//                                                     no reload
//
// The program ending (ctx.ending) during the transfer lets the block being
// written go out whole, then sends "@nwst#" and closes the port; the main
// window's unload leaves the port to a running upgrade for that.
//
// Threading: UI thread only. The waits let events run (the cancel button
// stays usable); the link state's upgradeInProgress is set and its
// commandsInProgress raised for the whole dialogue, so line events and
// timer-driven queries leave the port alone.

#include <cstdint>
#include <string>

namespace mg {

struct FirmwareContext;

enum class UpgradeOutcome {
  NotConnected,
  NoStart,
  Cancelled,
  Refused,
  NoAnswer,
  Completed,
  NotConfirmed,
  LineLost,
  Ending,
};

// Language strings of the upgrade beyond the dialogue's own 1049-1054.
inline constexpr int kMsgImageTooShort = 2300;
inline constexpr int kMsgImageNotUpgrade = 2301;
inline constexpr int kMsgUpgradeLineLost = 2302;
inline constexpr int kMsgUpgradeNotConfirmed = 2303;

// Runs the dialogue with the blocks of ctx.upgrade.UpgradeBlocks
// (firmware_image.h), stopping before the next block once
// ctx.upgrade.upgradeCancel is set (cmdCancelUpgrade), and showing the
// progress in ProgressBar and labProzent. See the table above.
UpgradeOutcome RunUpgradeProtocol(FirmwareContext& ctx);

// labProzent's text: value * 100 / max rounded to one decimal ("##0.0":
// at least one digit before the separator, exactly one after it).
std::string FormatPercent(int value, int max, const std::string& separator);

// The decimal separator of the user's number format (LC_ALL, LC_NUMERIC or
// LANG, as the C++ library reads them), UTF-8; "." when the environment
// names no usable locale.
std::string UserDecimalSeparator();

}  // namespace mg
