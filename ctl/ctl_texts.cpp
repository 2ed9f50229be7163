#include "ctl/ctl_texts.h"

#include "support/language.h"

namespace mg::ctl {

std::string Tr(int id, const std::vector<std::string>& args) {
  const std::string text = LanguageString(id);
  if (text.empty()) {
    std::string shown = "[" + std::to_string(id) + "]";
    for (const std::string& a : args) shown += " " + a;
    return shown;
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < args.size()) out += args[n];
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mg::ctl
