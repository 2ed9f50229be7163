#pragma once
// The UPS configuration as NUT variables, for UpsStatus::more. Only what
// the program has itself sent to the UPS (UpsParameters) is served:
//
//   variable                 from   value
//   ups.delay.shutdown       SDT    seconds; left out when switched off
//   input.transfer.low       PFL    the power-fail level (180 or 215);
//                                   left out when the firmware has none (0)
//   battery.charger.current  LCS    amperes, two decimals (800 mA: "0.80")
//   battery.type             —      the selected battery type's name
//
// Before anything was sent (LCS, always sent last, still empty) the map is
// empty: zeros there mean "not known", not "zero".

#include <map>
#include <string>
#include <string_view>

#include "configuration/ups_parameters.h"

namespace mg::nut {

std::map<std::string, std::string> ConfigurationVariables(const UpsParameters& sent,
                                                          std::string_view batteryType);

}  // namespace mg::nut
