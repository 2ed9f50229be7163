#pragma once
// Configuration files: the main window's settings exported to an INI file
// (section "UPS") and imported back into the window.
//
// Export writes, in this order: "IDENTIFIER" = "UPS_Configuration_File",
// "ProgrammVersion", "FirmwareVersion", the window settings from
// "chkUPSinstall" to "optPowerFailLevel" (check boxes and list indices as
// decimal numbers, text boxes as their text; the program path in double
// quotes when it has a blank at either end or is itself in matching
// quotes, so that it reads back as it was), then copies of the UPS
// readings and event records of the store ("ups_no_observe" ..
// "upsRemainCurrentHigh"; an absent value gives no key). Other keys of an
// existing file stay. The file changes in one step: a full disk or a value
// that cannot go into an INI line leaves it exactly as it was.
//
// The file is chosen in the dialogs handed in (the program's own, from
// shell/file_dialogs.h: they start in the folder last used, else home),
// titled with language strings 3304 and 3305, owned by and centred over
// the main window. The dialogs name no start folder of their own.
//
//   outcome                      message (application title as caption)
//   dialog cancelled, no name    none
//   written                      1060, two line breaks, the file; information
//   not written                  2200, two line breaks, the file;
//                                exclamation; the file is unchanged
//
// Import reads a file that may come from anywhere, so every value is
// checked before any control changes:
//
//   outcome                                   message        controls
//   dialog cancelled, no name, no such file   none           unchanged
//   "IDENTIFIER" not exactly                  1057 (*),      unchanged
//     "UPS_Configuration_File"                exclamation
//   a value that is not what its control      1057 (*),      unchanged
//     takes: a check box other than 0 or 1,  exclamation
//     a list index the list lacks (-1 only
//     for the battery type: no type chosen),
//     a port the port list lacks, non-digit
//     or over-long number text, a power-fail
//     level other than 0/180/215, a program
//     path with control characters or over
//     254 characters
//   every value usable                        1059,          set in the
//                                             information    fixed order
//
// (*) followed by two line breaks, 3302, the key of the first value refused
// and, when the key is in the file, " (" 3303 " " its line number ")".
//
// A missing key reads as "0" (the program path as empty), an empty number
// as 0. A number beyond its field's range is not refused but brought into it as
// the window's own input rules would: minutes to their largest value,
// seconds to 0, the load current to the nearest limit of the imported
// battery type, the critical alarm time below the SDT minutes while SDT is
// ticked, the notification times to 999. The battery list's own check
// keeps still while the values go in (the file's pair has been judged
// here). Nothing is stored and nothing is sent to the UPS: Apply or OK
// does that, Cancel discards the import.
//
// Threading: UI thread only.

#include <string_view>

namespace mg {

struct SettingsContext;
class FileDialogs;

inline constexpr std::string_view kConfigFileSection = "UPS";
inline constexpr std::string_view kConfigFileIdentifierKey = "IDENTIFIER";
inline constexpr std::string_view kConfigFileIdentifier = "UPS_Configuration_File";

void WriteConfigurationToFile(SettingsContext& ctx, FileDialogs& files);
void ReadConfigurationFromFile(SettingsContext& ctx, FileDialogs& files);

}  // namespace mg
