#pragma once
// INI files read and written by our own code, with the semantics of the
// Windows profile functions:
// - "[section]" lines open a section, "key=value" lines inside it carry
//   values; blanks around names and values are ignored; section and key
//   names compare without regard to ASCII letter case; the first matching
//   section and the first matching key in it win.
// - A value enclosed in one pair of matching quotes ('...' or "...") reads
//   without them.
// - Lines starting with ';' are comments; lines without '=' are ignored.
// - A missing file, section or key reads as the default (trailing blanks of
//   the default dropped).
// Files are bytes (Latin-1): any byte is read as it is, NUL and control
// bytes included; a value longer than maxChars is cut.
//
// A write replaces the value of the first matching key in place (written
// with the key name as given), or adds the key after the section's last
// line, or appends the section at the end of the file; every other line is
// kept byte for byte. The new file is written beside the old one and
// renamed over it, so a crash leaves either the old or the new file, never
// half a file. A file whose lines end in CR LF keeps CR LF; a new file gets
// LF. A write whose section, key or value holds a line break or NUL, a
// section holding ']' or a key holding '=' (it would read back as another
// key or section) is refused, and so is a key starting with '[' (a section
// line) or ';' (a comment) and a section or key with blanks around it (no
// read could find it).

#include "platform/profile.h"

namespace mg {

class IniProfile : public Profile {
 public:
  std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view def, std::size_t maxChars = 254) override;
  // Leading blanks, an optional sign and the decimal digits that follow
  // ("12.7" -> 12, "x" -> 0); saturates at the limits of int. def when the
  // file, section or key is missing.
  int GetInt(std::string_view file, std::string_view section, std::string_view key,
             int def) override;
  int LineOf(std::string_view file, std::string_view section, std::string_view key) override;
  bool WriteString(std::string_view file, std::string_view section, std::string_view key,
                   std::string_view value) override;
  // One read, every key applied in order in memory, one atomic replace: a
  // full disk or any refused key leaves the old file untouched.
  bool WriteStrings(std::string_view file, std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& entries) override;
  bool FileExists(std::string_view path) override;
};

}  // namespace mg
