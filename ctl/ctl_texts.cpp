/*
 * Looks a message up in the language tables and fills in its arguments.
 */
#include "ctl/ctl_texts.h"

#include "support/language.h"

namespace mg::ctl {

std::string Tr(int id, const std::vector<std::string>& args) {
  const std::string text = LanguageString(id);
  if (text.empty()) {
    // Without a text, Tr(3000, {"COM1"}) gives "[3000] COM1".
    std::string shown = "[" + std::to_string(id) + "]";
    for (const std::string& a : args) shown += " " + a;
    return shown;
  }
  return FillPlaceholders(text, args);
}

}  // namespace mg::ctl
