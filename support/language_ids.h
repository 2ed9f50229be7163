#pragma once
// Every language string id the program uses, in one place. Both language
// tables must hold exactly these ids (a test checks it): add an id here when
// code starts to use it, and give it a text in every table.

#include <array>
#include <cstdint>

namespace mg {

inline constexpr auto kLanguageIds = std::to_array<std::uint16_t>({
    // Main window: caption, tab captions, buttons at the foot.
    101, 102, 103, 104, 105, 106, 110, 111, 112, 113, 114,
    // About tab.
    120, 122, 123, 165,
    // UPS settings tab: the three times, power-fail level, battery.
    150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164,
    // Firmware tab.
    190, 191, 192, 193, 194, 195,
    // Communication tab.
    220, 221,
    // Monitoring tab, the kinds of shutdown and the "other battery" entry.
    250, 251, 252, 253, 254, 255, 257, 258, 259, 260, 261, 262, 263, 270, 271, 272, 273,
    // Tray menu.
    400, 401, 402, 403, 404,
    // Message window and the monitoring and battery messages.
    700, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713,
    // Password and security windows.
    750, 751, 752, 753, 754, 755, 780, 781, 782, 783,
    800, 801, 802, 803, 804, 805, 806, 807, 810, 811,
    // Message boxes (1004 is not one: the number is a comm event code).
    1001, 1002, 1003, 1005, 1006, 1007, 1008, 1009, 1010,
    1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020,
    1021, 1022, 1023, 1024, 1026, 1027, 1028, 1029, 1030,
    1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040,
    1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050,
    1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060,
    1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070,
    1071, 1072,
    // Status bar texts.
    1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109,
    1110, 1111, 1112, 1113, 1114, 1115, 1116,
    // Tray tooltips (at most 63 characters: the tray cuts longer ones).
    1400, 1401, 1402, 1403,
    // Monitoring: a refused shutdown.
    2100,
    // Firmware upgrade: refused image files, a lost line, an unconfirmed end.
    2300, 2301, 2302, 2303,
    // Main window: how it is put away, a failed save, an unusable file name.
    2000, 2001, 2002,
    // Configuration file export and the password lock: stores that failed.
    2200, 2201, 2202,
    // The monitoring service hand-over: a refused stop or start.
    2500, 2501,
    // mainsguardctl's own messages.
    3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 3010, 3011, 3012, 3013, 3014, 3015,
    3016, 3017, 3018, 3019, 3020, 3021, 3022, 3023, 3024, 3025, 3026, 3027, 3028, 3029, 3040, 3041,
    3042, 3043, 3044, 3045, 3046, 3047, 3048, 3049, 3050, 3051, 3052, 3053, 3054, 3055, 3056, 3057,
    3058, 3059, 3060, 3061, 3070, 3071, 3072, 3073, 3074, 3075, 3076, 3077, 3078, 3079, 3081,
    3082, 3083, 3084, 3085, 3090, 3091, 3092, 3093, 3094, 3095, 3096, 3097, 3098, 3099, 3100, 3101,
    // The corrected charging current, a refused configuration file's value,
    // the file dialogs' titles and file types, and their labels' language.
    3300, 3301, 3302, 3303, 3304, 3305, 3306, 3307, 3308, 3309, 3310, 3399,
    // Main window: the note after a refused close when nothing runs on.
    3400,
    // mainsguardctl's metrics endpoint.
    3600, 3601,
    // Main window, history tab: caption, period, buttons, columns, rows,
    // notes, export, time formats, the events' names.
    3620, 3621, 3622, 3623, 3624, 3625, 3626, 3627, 3628, 3629, 3630, 3631, 3632, 3633, 3634, 3635,
    3636, 3637, 3638, 3639, 3640, 3641, 3642, 3643, 3644, 3645, 3646, 3647, 3648, 3649, 3650, 3651,
    3652,
    // What the desktop user sees of an outage: the tray's tooltips, the
    // Monitoring tab's status lines and last shutdown, the critical notice's
    // shutdown time and the alarm called off, the locked tabs' lines.
    3660, 3661, 3662, 3663, 3665, 3666, 3667, 3668, 3669, 3670, 3671, 3672, 3673, 3674, 3675,
    3676, 3677, 3678, 3680, 3681, 3685, 3686,
    // The history list's connection and countdown details.
    3700, 3701, 3702,
});

// Ids of our own texts, by use.
inline constexpr int kTextCloseWithOkOrCancel = 2000;  // status bar, after a refused close
inline constexpr int kTextCloseWithOkOrCancelOnly = 3400;  // the same, when nothing runs on
inline constexpr int kTextSettingsNotStored = 2001;    // Apply: the store refused the save
inline constexpr int kTextFileNameUnusable = 2002;     // a chosen file name that is not UTF-8
inline constexpr int kTextFirmwareDialogTitle = 3307;
inline constexpr int kTextFirmwareFiles = 3308;
inline constexpr int kTextProgramDialogTitle = 3309;
inline constexpr int kTextAllFiles = 3310;
inline constexpr int kTextDialogLanguage = 3399;       // the file dialogs' own labels

// The tray shows at most this many characters of a tooltip.
inline constexpr int kTrayTooltipMax = 63;

}  // namespace mg
