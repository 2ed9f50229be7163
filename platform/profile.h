#pragma once
// INI ("profile") files with Windows semantics: "[section]" lines and
// "key=value" lines, section and key looked up without regard to case,
// a missing file, section or key yields the default, a write replaces one
// key in place (or appends it) and keeps the rest of the file.

#include <string>
#include <utility>
#include <vector>
#include <string_view>

namespace mg {

class Profile {
 public:
  virtual ~Profile() = default;

  // The value as text, at most maxChars characters; the default when the
  // file, section or key is missing.
  virtual std::string GetString(std::string_view file, std::string_view section,
                                std::string_view key, std::string_view def,
                                std::size_t maxChars = 254) = 0;
  // The value's leading number (numeric-prefix rule); def when missing.
  virtual int GetInt(std::string_view file, std::string_view section, std::string_view key,
                     int def) = 0;
  // The number (from 1) of the line that GetString takes the key's value
  // from; 0 when the file, section or key is missing or nobody counts.
  virtual int LineOf(std::string_view /*file*/, std::string_view /*section*/,
                     std::string_view /*key*/) {
    return 0;
  }
  // Replaces or adds one key; creates file and section as needed.
  // false when the file cannot be written.
  virtual bool WriteString(std::string_view file, std::string_view section,
                           std::string_view key, std::string_view value) = 0;
  // Writes several keys of one section as WriteString would, one after
  // the other, but as one change of the file: either every key lands or the
  // file stays as it was (false then). This default writes them one by one.
  virtual bool WriteStrings(std::string_view file, std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
    for (const auto& [key, value] : entries)
      if (!WriteString(file, section, key, value)) return false;
    return true;
  }
  // True when the path names an existing regular file.
  virtual bool FileExists(std::string_view path) = 0;
};

}  // namespace mg
