// How the monitor names the addresses its NUT server listens on.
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
}

}  // namespace
}  // namespace mg::ctl
