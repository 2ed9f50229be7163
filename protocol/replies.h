#pragma once
// Reading the UPS's replies and the probe.
//
// A reply is taken whole from the receive buffer once its byte count has
// arrived (commands.h), one character per byte (Latin-1), CR and LF
// included. Values are found by keyword: the parameter code (TWL ... RBS)
// or STAT, CMIN, CMAX. The value field starts three characters after the
// keyword's end:
//
//   reply   ...  T W L   =   0 6 0   ...
//   column       p       p+3 p+6        (p: keyword start, 1-based)
//
// so at p + 6 for the three-letter codes and p + 7 for the four-letter
// keywords. A keyword that is missing counts as found at p = 0: the field
// is read from column 6 (or 7) of the reply, and no error is raised.
//
// Threading: UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace mg {

struct LinkContext;

// Probe results.
inline constexpr std::int32_t kProbeNoAnswer = 0;
inline constexpr std::int32_t kProbeNormal = 1;      // "err02": normal firmware
inline constexpr std::int32_t kProbeBootLoader = 2;  // "err000": boot loader

// Widths of the known value fields.
inline constexpr int kParameterFieldWidth = 5;  // TWL ... RBS
inline constexpr int kStatFieldWidth = 2;       // STAT
inline constexpr int kCurrentFieldWidth = 3;    // CMIN, CMAX

// Takes every byte waiting on ctx.serial and returns them as text, one char
// per byte (nothing translated, NUL included). Empty when nothing waits or
// the port is closed. The bytes are gone from the buffer afterwards.
std::string ReadReplyText(LinkContext& ctx);

// The number in the field of `keyword` (letter case ignored, first
// occurrence), `width` characters from three after the keyword's end.
// Blanks, tabs and line feeds inside the field are skipped; then an
// optional sign, digits and one point are read as far as they go (0 when
// there is none) and rounded to a whole number, halves to even. A field
// that runs past the end of the reply is read as far as it goes.
std::int32_t ReplyField(std::string_view reply, std::string_view keyword, int width);

// Sends "@#" (forced) and tells normal firmware (1) from boot loader (2) by
// the UPS's error answer, exact letter case, "err000" tested first; 0 for
// no recognisable answer (nothing within 100 ms, or 8 bytes after the first
// read, or 1000 ms, without either text). The answer may arrive cut across
// reads anywhere: everything taken counts together, in passes that let
// events run, and the probe ends as soon as a text and the line feed after
// it are there (or 20 ms after the text, when no line feed comes), so no
// part of the answer is left for the next command's reply. Sets
// ctx.link.bootMode (true exactly for the boot loader's answer). Never
// fails otherwise.
std::int32_t ProbeUps(LinkContext& ctx);

}  // namespace mg
