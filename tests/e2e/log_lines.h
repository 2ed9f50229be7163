#pragma once
// The form of the programs' log: one event a line, each with its level.

#include <gtest/gtest.h>

#include <string>

namespace mg {

// Each line of `text` starts as one of the programs' log lines does.
inline ::testing::AssertionResult AllLogLines(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    // (The serial layer's own notes carry the shared "mainsguard: " prefix.)
    bool leveled = line.rfind("mainsguard: ", 0) == 0;
    for (const char* level : {"info", "warning", "error", "question"})
      leveled = leveled || line.rfind(std::string("mainsguardctl: ") + level + ": ", 0) == 0;
    if (!leveled) return ::testing::AssertionFailure() << "not a log line with a level: " << line;
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mg
