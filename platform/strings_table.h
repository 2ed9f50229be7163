#pragma once
// The language table format, the mapping from a stored language file name to
// its table file, and a LanguageStrings implementation over parsed tables.
//
// Table format (UTF-8, one text per line; documented for translators at the
// top of every data/lang/*.lang file):
//   # comment                    lines starting with '#' (after blanks)
//   <id> = <text>                or <id><TAB><text>; id 1..65535, decimal
// Blanks around the text are not part of it. Escapes in the text: \r
// carriage return, \n line feed, \t tab, \s a blank (for a blank the text
// must start or end with), \\ a backslash. A UTF-8 byte-order mark and
// CR LF line ends are accepted.
//
// Faulty lines never stop a table from loading: a line without an id or
// separator, an id out of range, a repeated id (the first one is kept), an
// unknown escape (kept literally) or text that is not UTF-8 (kept as it is)
// is reported as a problem "<line>: <what>" and the rest of the table is used.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"

namespace mg {

struct LanguageTable {
  std::map<std::uint32_t, std::string> texts;
  std::vector<std::string> problems;  // "line N: what", in file order
};

LanguageTable ParseLanguageTable(std::string_view content);

// The table file that a language library path stands for. The tables live
// in the folder "lang" of the program directory: the directory part of the
// path (up to the last '\' or '/') is kept and "/lang/" and the mapped name
// follow. The name is mapped without regard to letter case:
// "languageENG.dll" -> "english.lang", "languageGER.dll" -> "german.lang";
// a name that already ends in ".lang" stays. Any other name has no table:
// the result is empty.
// "/usr/share/mainsguard\languageGER.dll" -> "/usr/share/mainsguard/lang/german.lang".
std::string LanguageTableFileName(std::string_view libraryPath);

// LanguageStrings over table files: Load maps the path, reads the file
// (ReadTableFile), parses it and hands out a handle; Free drops it.
class TableLanguageStrings : public LanguageStrings {
 public:
  LanguageModule Load(std::string_view path) final;
  std::string Text(LanguageModule module, std::uint32_t id) final;
  void Free(LanguageModule module) final;

  // Handles loaded and not yet freed (a load/free cycle leaves none open).
  int LoadedCount() const { return static_cast<int>(loaded_.size()); }

  // Problems found in table files, each file reported once per run (the
  // same faulty file loaded for every message must not flood the report):
  // "<file> line N: what". Returns and forgets what was collected so far.
  std::vector<std::string> TakeProblems();

 protected:
  // The content of a table file; nullopt when it is missing or unreadable.
  virtual std::optional<std::string> ReadTableFile(const std::string& fileName) = 0;
  // A token that changes whenever the file's content may have changed
  // (nullopt: unknown, read it afresh). Every message fetches its text
  // through a load, so an unchanged table is parsed once, not per text.
  virtual std::optional<std::string> TableVersion(const std::string& fileName) = 0;

 private:
  struct Cached {
    std::string version;
    std::shared_ptr<const LanguageTable> table;
  };
  LanguageModule next_ = 1;
  std::map<std::string, Cached> cache_;
  std::map<LanguageModule, std::shared_ptr<const LanguageTable>> loaded_;
  std::set<std::string> reported_;
  std::vector<std::string> problems_;
};

// Tables held in memory, keyed by table file name (as LanguageTableFileName
// gives it). For tests and for callers that build tables themselves.
class MemoryLanguageStrings : public TableLanguageStrings {
 public:
  void SetFile(std::string fileName, std::string content);
  void RemoveFile(const std::string& fileName);

 protected:
  std::optional<std::string> ReadTableFile(const std::string& fileName) override;
  std::optional<std::string> TableVersion(const std::string& fileName) override;

 private:
  std::map<std::string, std::string> files_;
  std::map<std::string, std::uint64_t> generations_;
};

}  // namespace mg
