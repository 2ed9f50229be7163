/*
 * Builds the map anew on each call, leaving out any value that is unknown or unusable instead of
 * showing a zero.
 */
#include "net/nut_configuration.h"

#include <cstdio>
#include <cstdlib>

namespace mg::nut {

std::map<std::string, std::string> ConfigurationVariables(const UpsParameters& sent,
                                                          std::string_view batteryType) {
  std::map<std::string, std::string> vars;
  if (sent.LCS.empty()) return vars;
  if (sent.SDT != kSdtOff) vars["ups.delay.shutdown"] = std::to_string(sent.SDT);
  if (sent.PFL != 0) vars["input.transfer.low"] = std::to_string(sent.PFL);
  char* end = nullptr;
  const long ma = std::strtol(sent.LCS.c_str(), &end, 10);
  // The whole text must be a number of 0 or more: "800" gives "0.80", "800 mA" gives no entry.
  // Further digits are cut, not rounded.
  if (end != sent.LCS.c_str() && *end == '\0' && ma >= 0) {
    char amps[32];
    std::snprintf(amps, sizeof amps, "%ld.%02ld", ma / 1000, (ma % 1000) / 10);
    vars["battery.charger.current"] = amps;
  }
  if (!batteryType.empty()) vars["battery.type"] = std::string(batteryType);
  return vars;
}

}  // namespace mg::nut
