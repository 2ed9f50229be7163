#include "net/nut_words.h"

namespace mg::nut {

SplitResult SplitRequest(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> out;
  std::string word;
  bool inWord = false;   // a word has started (possibly an empty quoted one)
  bool inQuote = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // Names, values and passwords on this protocol are ASCII; anything else
    // is a confused or hostile client, refused before it reaches a look-up.
    if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7f) return SplitResult::kBadByte;
    if (c == '\\') {
      if (i + 1 >= line.size()) return SplitResult::kDanglingEscape;
      const unsigned char n = static_cast<unsigned char>(line[++i]);
      if (n >= 0x80 || (n < 0x20 && n != '\t') || n == 0x7f) return SplitResult::kBadByte;
      word.push_back(static_cast<char>(n));
      inWord = true;
    } else if (c == '"') {
      inQuote = !inQuote;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !inQuote) {
      if (inWord) out.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word.push_back(static_cast<char>(c));
      inWord = true;
    }
  }
  if (inQuote) return SplitResult::kUnterminatedQuote;
  if (inWord) out.push_back(std::move(word));
  words = std::move(out);
  return SplitResult::kOk;
}

std::string Quote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace mg::nut
