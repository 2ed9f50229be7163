#pragma once
// The word layer of the NUT network protocol: a request line is split into
// words, a reply value is quoted.
//
// Splitting (the protocol's configuration-parser rules):
//   - words are separated by spaces or tabs; a trailing CR is dropped;
//   - "double quotes" group a word that may contain spaces ("" is an empty
//     word);
//   - a backslash takes the next byte literally, inside quotes or out
//     (\" and \\ are how clients send quotes and backslashes);
//   - '#' is an ordinary byte: passwords may contain it.

#include <string>
#include <string_view>
#include <vector>

namespace mg::nut {

enum class SplitResult {
  kOk,
  kUnterminatedQuote,  // a '"' without its closing partner
  kDanglingEscape,     // the line ends on a lone backslash
  kBadByte,            // a control byte (other than tab) or a non-ASCII byte
};

// Splits one request line (without its LF). On kOk, words holds the words
// in order (empty for a blank line); on any other result words is empty.
SplitResult SplitRequest(std::string_view line, std::vector<std::string>& words);

// The value as a quoted reply field: "..." with '"' and '\' escaped by a
// backslash.
std::string Quote(std::string_view value);

}  // namespace mg::nut
