#pragma once
// The upgrade's progress bar as a terminal shows it.

#include <string>

namespace mg {

// A row that shows the bar.
inline bool IsBarRow(const std::string& row) { return row.rfind("firmware [", 0) == 0; }

// "12.3" out of "firmware [###...]   12.3 %  ...".
inline std::string PercentOf(const std::string& bar) {
  const std::size_t close = bar.find(']');
  const std::size_t unit = bar.find(" %", close);
  if (close == std::string::npos || unit == std::string::npos) return {};
  const std::string number = bar.substr(close + 1, unit - close - 1);
  return number.substr(number.find_first_not_of(' '));
}

}  // namespace mg
