// The language tables: any table text, parsed, loaded through the table
// service and looked up; and any stored language file name mapped to its
// table file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/strings_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const mg::LanguageTable table = mg::ParseLanguageTable(content);
  for (const auto& [id, text] : table.texts) {
    if (id == 0 || id > 65535) std::abort();
    // An escape never makes a text longer than its line.
    if (text.size() > content.size()) std::abort();
  }

  mg::MemoryLanguageStrings strings;
  strings.SetFile("/p/lang/english.lang", std::string(content));
  const mg::LanguageModule m = strings.Load("/p\\languageENG.dll");
  if (m == 0) std::abort();
  for (const auto& [id, text] : table.texts)
    if (strings.Text(m, id) != text) std::abort();
  (void)strings.Text(m, 0);
  (void)strings.Text(m, 70000);
  strings.Free(m);
  if (strings.LoadedCount() != 0) std::abort();

  // The same bytes as a library name: the table file stays inside a "lang"
  // folder of the named directory, or there is none.
  const std::string file = mg::LanguageTableFileName(content.substr(0, 300));
  if (!file.empty() && file.find("lang/") == std::string::npos) std::abort();
  return 0;
}
