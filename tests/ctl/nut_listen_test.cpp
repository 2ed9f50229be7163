// The monitor's servers: their options, and how it names the addresses they
// listen on.
#include <gtest/gtest.h>

#include "ctl/nut_listen.h"

namespace mg::ctl {
namespace {

TEST(ListenedAddresses, NamesEachAddressOnceWithThePortItBound) {
  struct Case {
    std::vector<std::string> listen;
    std::vector<int> ports;
    const char* shown;
  };
  const Case cases[] = {
      {{"127.0.0.1:13493"}, {13493}, "127.0.0.1:13493"},
      {{"127.0.0.1:0"}, {41203}, "127.0.0.1:41203"},          // the system chose the port
      {{"0.0.0.0", "[::]:3500"}, {3493, 3500}, "0.0.0.0:3493, [::]:3500"},
      {{}, {3493, 3493}, "127.0.0.1:3493, [::1]:3493"},        // the loopback default
      {{}, {3493}, "127.0.0.1:3493"},                          // a host without IPv6
  };
  for (const Case& c : cases) EXPECT_EQ(ListenedAddresses(c.listen, c.ports), c.shown);
  // The metrics endpoint's default is the IPv4 loopback alone.
  EXPECT_EQ(ListenedAddresses(kMetricsListen, {}, {9617}), "127.0.0.1:9617");
  // An address that is given replaces the default instead of adding to it.
  EXPECT_EQ(ListenedAddresses(kMetricsListen, {"[::1]"}, {9617}), "[::1]:9617");
}

TEST(MonitorArgs, EachServerTakesItsOwnAddressesOrNone) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> nut;      // with nutListenGiven when not {"-"}
    std::vector<std::string> metrics;  // likewise
    const char* error;                 // a part of it; nullptr: accepted
  };
  // "-" stands for an option that was absent; an empty list means it was given without an address.
  const std::vector<std::string> off = {"-"};
  // An address is optional after either option, so a following "--nut-listen" is not taken as one.
  // Port 65536 is one past the highest a 16-bit port can hold.
  const Case cases[] = {
      {{"--metrics-listen"}, off, {}, nullptr},
      {{"--metrics-listen", "0.0.0.0:9100"}, off, {"0.0.0.0:9100"}, nullptr},
      {{"--metrics-listen=[::1]", "--nut-listen"}, {}, {"[::1]"}, nullptr},
      {{"--nut-listen", "127.0.0.1:0", "--metrics-listen", "127.0.0.1:0"}, {"127.0.0.1:0"}, {"127.0.0.1:0"}, nullptr},
      {{"--metrics-listen", "--nut-listen", "10.0.0.1"}, {"10.0.0.1"}, {}, nullptr},
      {{"--metrics-listen", "::1:9617"}, off, off, "monitor: --metrics-listen ::1:9617: an IPv6 address goes in brackets"},
      {{"--metrics-listen=127.0.0.1:65536"}, off, off, "--metrics-listen 127.0.0.1:65536: the port must be"},
      {{"--metrics"}, off, off, "unexpected argument '--metrics'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Fresh options for each case, so no given flag carries over from the one before.
    CtlOptions o;
    std::string error;
    const bool ok = ParseMonitorArgs(c.args, o, error);
    if (c.error != nullptr) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // After a refusal the options are not looked at; the lists in those rows are fillers.
      continue;
    }
    ASSERT_TRUE(ok) << error;
    // The flag needs its own check, since an empty list alone cannot tell a bare option from an
    // absent one.
    EXPECT_EQ(o.nutListenGiven, c.nut != off);
    if (c.nut != off) EXPECT_EQ(o.nutListen, c.nut);
    EXPECT_EQ(o.metricsListenGiven, c.metrics != off);
    if (c.metrics != off) EXPECT_EQ(o.metricsListen, c.metrics);
  }
}

}  // namespace
}  // namespace mg::ctl
