#pragma once
// What an upgrade leaves to see: its progress bar as a terminal shows it,
// and the simulator's log of a transfer cancelled part-way.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/child_process.h"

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

// The transfer stopped part-way and the UPS was told to restart: without a
// complete firmware it waits in its boot loader.
inline ::testing::AssertionResult CancelledPartWay(const std::string& simLog) {
  const int written = CountOf(simLog, " written: sendit");
  if (written <= 0 || written >= 2047)
    return ::testing::AssertionFailure() << written << " blocks written, not part of the image";
  if (simLog.find("restart: no complete firmware, staying in the boot loader") == std::string::npos)
    return ::testing::AssertionFailure() << "no restart into the boot loader:\n"
                                         << simLog.substr(simLog.size() > 2000 ? simLog.size() - 2000 : 0);
  return ::testing::AssertionSuccess();
}

}  // namespace mg
