// The configuration last sent to the UPS, as the variables clients read.
#include <gtest/gtest.h>

#include "net/nut_configuration.h"

namespace mg::nut {
namespace {

TEST(NutConfiguration, ServesOnlyWhatWasSent) {
  using Vars = std::map<std::string, std::string>;
  auto sent = [](std::int32_t sdt, std::int32_t pfl, std::string lcs) {
    UpsParameters p;
    p.SDT = sdt;
    p.PFL = pfl;
    p.LCS = std::move(lcs);
    return p;
  };
  struct Case {
    UpsParameters p;
    const char* battery;
    Vars vars;
  };
  const Case cases[] = {
      {UpsParameters{}, "Lead 12V", {}},  // nothing sent yet: nothing known
      {sent(300, 180, "800"), "Lead 12V",
       {{"ups.delay.shutdown", "300"}, {"input.transfer.low", "180"},
        {"battery.charger.current", "0.80"}, {"battery.type", "Lead 12V"}}},
      {sent(kSdtOff, 0, "2880"), "",
       {{"battery.charger.current", "2.88"}}},  // SDT off, firmware without PFL
      {sent(0, 215, "1005"), "",
       {{"ups.delay.shutdown", "0"}, {"input.transfer.low", "215"}, {"battery.charger.current", "1.00"}}},
      {sent(60, 180, "8x0"), "", {{"ups.delay.shutdown", "60"}, {"input.transfer.low", "180"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigurationVariables(c.p, c.battery), c.vars);
}

}  // namespace
}  // namespace mg::nut
