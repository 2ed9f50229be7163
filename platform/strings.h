#pragma once
// Language tables: every user-visible text of the program is fetched from
// a table by its numeric id. A table is named the way the settings name it,
// the program directory followed by the stored language file name
// ("<dir>\languageENG.dll"); the implementation maps that name to the table
// file it stands for (LanguageTableFileName). Texts are UTF-8.
//
// The calls mirror the load / fetch / free cycle of a string library: the
// logic loads a table for one translation or one fetch and frees it again,
// so nothing stays open between messages.
//
// Threading: UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace mg {

// A loaded table; 0 means none (loading failed).
using LanguageModule = std::uint32_t;

class LanguageStrings {
 public:
  virtual ~LanguageStrings() = default;

  // Loads the table that path names. Returns its handle, or 0 when there is
  // no such table or it cannot be read. A table whose file has faulty lines
  // still loads (the good lines count); see the implementation for how the
  // faults are reported.
  virtual LanguageModule Load(std::string_view path) = 0;

  // The whole text of id in the loaded table (no length cut: that is the
  // caller's rule). Empty when the handle is not loaded or the table has no
  // such id.
  virtual std::string Text(LanguageModule module, std::uint32_t id) = 0;

  // Frees a handle from Load. Unknown handles (and 0) are ignored.
  virtual void Free(LanguageModule module) = 0;
};

}  // namespace mg
