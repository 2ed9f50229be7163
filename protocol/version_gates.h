#pragma once
// Firmware version gates. Versions are written "MM.mm" (two two-digit
// numbers with a point), optionally after a type word and one blank
// ("USV 02.07"). Features of the UPS exist from "02.00" or "02.07" on.
//
// Threading: UI thread (FirmwareVersionAtLeast reads a window control).

#include <string_view>

namespace mg {

struct LinkState;

// Firmware version from which the UPS knows a parameter or command; ""
// for all versions.
inline constexpr std::string_view kGate0200 = "02.00";
inline constexpr std::string_view kGate0207 = "02.07";

// True when the version in actual is at least the version in required.
// A type word before the first blank of actual is ignored. False when
// either text has no point (an empty actual text included). Both halves are
// read by the text-to-number rule as whole numbers; of actual's minor part
// only as many characters are read as required has after actual's point
// position (two for the five-character versions in use).
bool VersionAtLeast(std::string_view actual, std::string_view required);

// VersionAtLeast(text of link's firmware version box, required), read
// afresh on every call so a new identification opens or closes gates at
// once. A link without a version box has every gate closed.
bool FirmwareVersionAtLeast(const LinkState& link, std::string_view required);

}  // namespace mg
