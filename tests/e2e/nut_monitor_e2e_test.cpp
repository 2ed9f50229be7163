// The real monitor (mainsguardctl monitor --nut-listen) serving the NUT
// protocol, with the simulator as the network serial server whose lines the
// test drives, and Debian's real clients on loopback: upsc reads the server
// that the stored settings start (the metrics beside it), and an upsmon
// secondary shuts down on the primary's FSD, whose wait ends at that
// secondary's logout before the (dry-run) shutdown. upsc following a
// critical alarm to forced shutdown runs with the metrics
// (metrics_monitor_e2e_test.cpp).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/nut_monitor_rig.h"

namespace mg {
namespace {

// upsc following the lines to forced shutdown without a secondary to wait
// for runs with the metrics' count of the same alarm
// (MetricsMonitorE2E.TheCriticalAlarmIsCountedAndNutClientsFollowItToForcedShutdown).

TEST_F(NutMonitorE2E, UpsmonSecondaryShutsDownOnFsdAndThePrimaryGoesOnAtItsLogout) {
  UpsmonRig upsmon(temp.Path() / "upsmon");
  const std::string why = upsmon.Prepare();
  if (!why.empty()) GTEST_SKIP() << why;
  // The users file holds a verifier, not the password.
  if (!std::string(MG_NUTD_PATH).empty()) {
    ChildProcess make;
    make.PipeInput();
    ASSERT_TRUE(make.Start(MG_NUTD_PATH, {"--make-verifier"}));
    ASSERT_TRUE(make.Send("s3cret-pw\n"));
    ASSERT_TRUE(make.WaitFor("\n", 10000));
    const std::string verifier = make.Seen().substr(0, make.Seen().find('\n'));
    ASSERT_EQ(make.Wait(), 0);
    ASSERT_EQ(verifier.rfind("$argon2id$", 0), 0u) << verifier;
    WriteFile(temp.Path() / "nut-users.conf", "[mon]\n  password = \"" + verifier + "\"\n  upsmon secondary\n",
              0600);
  }
  const std::string ups = StartMonitor();
  ASSERT_FALSE(ups.empty()) << monitor.SeenErr();
  // A long HOSTSYNC: the secondary goes down on the primary's FSD, not on
  // its own wait running out.
  ASSERT_TRUE(upsmon.Start(ups, "s3cret-pw", 60));
  bool loggedIn = false;
  for (int waited = 0; waited < 15000 && !loggedIn; waited += 200) {
    loggedIn = Upsc({"-c", ups}).find("127.0.0.1") != std::string::npos;
    if (!loggedIn) usleep(200 * 1000);
  }
  ASSERT_TRUE(loggedIn) << "upsmon did not log in";

  ASSERT_TRUE(Line("mains off"));
  ASSERT_TRUE(Line("critical on"));
  EXPECT_TRUE(monitor.WaitForErr("waiting up to 15 s for 1 secondary to log out", 20000)) << monitor.SeenErr();
  EXPECT_TRUE(monitor.WaitForErr("the secondaries have logged out", 15000)) << monitor.SeenErr();
  EXPECT_TRUE(upsmon.ShutdownRan()) << "the secondary's shutdown ran before the primary went on";
  EXPECT_TRUE(ShutdownRequested(5000)) << monitor.SeenErr();
}

// Both servers, the NUT server and the metrics, start from the stored
// settings alone; then each one's option wins over its stored address,
// whose list is not even read.
TEST_F(NutMonitorE2E, StoredSettingsServeBothServersWithoutTheOptionsAndTheOptionsWin) {
  Store("nut.Enabled", "1");
  Store("nut.Listen", "127.0.0.1:0");
  Store("nut.UpsName", "rack1");
  Store("metrics.Enabled", "1");
  Store("metrics.Listen", "127.0.0.1:0");
  const std::string ups = StartMonitor({}, "rack1");
  ASSERT_FALSE(ups.empty()) << monitor.SeenErr();
  EXPECT_EQ(Upsc({ups, "ups.status"}), "OL\n");
  EXPECT_NE(monitor.SeenErr().find("serving the UPS as \"rack1\""), std::string::npos) << monitor.SeenErr();
  EXPECT_TRUE(monitor.WaitForErr("serving metrics on 127.0.0.1:", 20000)) << "metrics: " << monitor.SeenErr();
  monitor.Signal(SIGTERM);
  ASSERT_EQ(monitor.Wait(20000), 0) << monitor.SeenErr();

  // A bad stored name falls back with a warning; the options' addresses win
  // over the stored ones.
  Store("nut.UpsName", "two words");
  Store("nut.Listen", "[::1:0");
  Store("metrics.Listen", "[::1:0");
  ChildProcess second;
  second.CaptureErr();
  second.NullInput();
  ASSERT_TRUE(second.Start(MG_CTL_PATH,
                           {"--root", root(), "monitor", "--nut-listen=127.0.0.1:0", "--metrics-listen=127.0.0.1:0"},
                           Env()));
  ASSERT_TRUE(second.WaitForErr("to NUT clients on 127.0.0.1:", 20000)) << second.SeenErr();
  ASSERT_TRUE(second.WaitForErr("serving metrics on 127.0.0.1:", 20000)) << "metrics: " << second.SeenErr();
  EXPECT_NE(second.SeenErr().find("using \"mainsguard\""), std::string::npos) << second.SeenErr();
  EXPECT_EQ(second.SeenErr().find("bad address"), std::string::npos)
      << "neither server's stored list is read" << second.SeenErr();
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(20000), 0) << second.SeenErr();
}

TEST_F(NutMonitorE2E, ABusyPortIsAnErrorAndTheMonitoringGoesOn) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string busy = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  ASSERT_TRUE(monitor.Start(MG_CTL_PATH, {"--root", root(), "monitor", "--nut-listen", busy}, Env()));
  EXPECT_TRUE(monitor.WaitForErr("the NUT server cannot listen", 20000)) << monitor.SeenErr();
  EXPECT_NE(monitor.SeenErr().find("monitoring goes on without it"), std::string::npos) << monitor.SeenErr();
  monitor.Signal(SIGTERM);
  EXPECT_EQ(monitor.Wait(20000), 0) << monitor.SeenErr();
  close(fd);
}

TEST(NutMonitorOptionsE2E, BadListenAddressesAreUsageErrors) {
  if (!NutMonitorBuilt()) GTEST_SKIP() << "mainsguardctl not built";
  const TempRoot temp("mg-nut-options");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"monitor", "--nut-listen", "[::1"}, "missing ']'"},
      {{"monitor", "--nut-listen=127.0.0.1:70000"}, "the port must be a number"},
      {{"monitor", "--nut-listen", "::1:3493"}, "goes in brackets"},
      {{"monitor", "--nut-listen", "127.0.0.1:1", "--bogus"}, "unexpected argument '--bogus'"},
  };
  for (const auto& [args, reason] : cases) {
    SCOPED_TRACE(args.back());
    std::vector<std::string> all{"--root", temp.Path().string()};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcess p;
    p.CaptureErr();
    p.NullInput();
    ASSERT_TRUE(p.Start(MG_CTL_PATH, all));
    EXPECT_EQ(p.Wait(20000), 2);
    EXPECT_NE(p.SeenErr().find(reason), std::string::npos) << p.SeenErr();
  }
}

}  // namespace
}  // namespace mg
