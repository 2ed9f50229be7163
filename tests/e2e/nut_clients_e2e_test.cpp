// Real NUT clients (Debian's nut-client: upsc and upsmon) against the
// network server on loopback, serving a scripted status (mainsguard-nutd).
// upsmon runs as a secondary on a private configuration and state
// directory; its shutdown command only writes a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/e2e/child_process.h"
#include "tests/e2e/nut_client_rig.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// The scripted server, listening on free loopback ports.
class Nutd {
 public:
  bool Start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--listen", "[::1]:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    p_.PipeInput();
    if (!p_.Start(MG_NUTD_PATH, args)) return false;
    if (!p_.WaitFor("listening on port", 5000)) return false;
    // Both lines are printed together, before anything else.
    p_.WaitFor("\nlistening on port", 2000, 1);
    std::istringstream in(p_.Seen());
    std::string w1, w2, w3;
    int port;
    while (in >> w1 >> w2 >> w3 >> port) ports_.push_back(port);
    return !ports_.empty();
  }
  // Sends a command and waits for its acknowledgement line (`ack` printed
  // after the command).
  bool Say(const std::string& cmd, const std::string& ack, int ms = 5000) {
    const std::size_t from = p_.Seen().size();
    return p_.Send(cmd + "\n") && p_.WaitFor(ack, ms, from);
  }
  // Asks for the login count until it is n (bounded).
  bool WaitForLogins(int n, int ms) {
    const std::string want = "logins " + std::to_string(n) + "\n";
    for (int waited = 0; waited < ms; waited += 200) {
      if (Say("logins", want, 200)) return true;
    }
    return false;
  }
  int Port4() const { return ports_.at(0); }
  int Port6() const { return ports_.size() > 1 ? ports_[1] : 0; }
  ChildProcess& Process() { return p_; }

 private:
  ChildProcess p_;
  std::vector<int> ports_;
};

TEST(NutClientsE2E, UpscListsTheVariablesAndFollowsTheLines) {
  if (std::string(MG_NUTD_PATH).empty()) GTEST_SKIP() << "mainsguard-nutd not built";
  if (!HaveUpsc()) GTEST_SKIP() << "nut-client is not installed (./test.sh installs it)";
  Nutd nutd;
  ASSERT_TRUE(nutd.Start()) << nutd.Process().Seen();
  const std::string ups = "mainsguard@127.0.0.1:" + std::to_string(nutd.Port4());

  const std::string all = Upsc({ups});
  for (const char* line : {"device.type: ups\n", "driver.name: mainsguard\n", "ups.status: OL\n",
                           "ups.firmware: demo\n"})
    EXPECT_NE(all.find(line), std::string::npos) << line << " in:\n" << all;
  EXPECT_EQ(Upsc({"-l", "127.0.0.1:" + std::to_string(nutd.Port4())}), "mainsguard\n");

  ASSERT_TRUE(nutd.Say("ob", "status OB\n"));
  EXPECT_EQ(Upsc({ups, "ups.status"}), "OB\n");
  ASSERT_TRUE(nutd.Say("lb", "status OB LB\n"));
  EXPECT_EQ(Upsc({ups, "ups.status"}), "OB LB\n");
  if (nutd.Port6()) {
    EXPECT_EQ(Upsc({"mainsguard@[::1]:" + std::to_string(nutd.Port6()), "ups.status"}), "OB LB\n");
  }
  ASSERT_TRUE(nutd.Say("stale", "(stale)"));
  int rc = 0;
  EXPECT_EQ(Upsc({ups, "ups.status"}, &rc), "");
  EXPECT_NE(rc, 0) << "stale data is an error to the client";
  EXPECT_EQ(Upsc({"nosuchups@127.0.0.1:" + std::to_string(nutd.Port4())}, &rc), "");
  EXPECT_NE(rc, 0);
}

// upsmon as a secondary of the scripted server, in a temporary directory.
class UpsmonE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(MG_NUTD_PATH).empty()) GTEST_SKIP() << "mainsguard-nutd not built";
    ASSERT_FALSE(root_.Path().empty());
    const std::string why = upsmon_.Prepare();
    if (!why.empty()) GTEST_SKIP() << why;
    WriteFile(root_.Path() / "users", "[mon]\n  password = \"s3cret-pw\"\n  upsmon secondary\n", 0600);
    ASSERT_TRUE(nutd_.Start({"--users", (root_.Path() / "users").string()})) << nutd_.Process().Seen();
  }

  bool StartUpsmon(int hostSyncS) {
    return upsmon_.Start("mainsguard@127.0.0.1:" + std::to_string(nutd_.Port4()), "s3cret-pw", hostSyncS);
  }
  bool ShutdownRan(int ms) { return upsmon_.ShutdownRan(ms); }

  TempRoot root_{"mg-upsmon"};
  Nutd nutd_;
  UpsmonRig upsmon_{root_.Path()};  // stopped before the server goes
};

TEST_F(UpsmonE2E, SecondaryShutsDownOnOnBatteryWithLowBattery) {
  // HOSTSYNC at its shortest whole second: the wait for a primary that
  // never sets FSD is upsmon's own, not what the test is about.
  ASSERT_TRUE(StartUpsmon(1));
  ASSERT_TRUE(nutd_.WaitForLogins(1, 10000)) << nutd_.Process().Seen();
  ASSERT_TRUE(nutd_.Say("ob", "status OB\n"));
  EXPECT_FALSE(ShutdownRan(2500)) << "on battery alone is no reason to shut down";
  ASSERT_TRUE(nutd_.Say("lb", "status OB LB\n"));
  // The secondary waits HOSTSYNC for the primary's FSD, then goes anyway.
  EXPECT_TRUE(ShutdownRan(15000));
  EXPECT_TRUE(nutd_.WaitForLogins(0, 10000)) << "it logs out before shutting down";
}

TEST_F(UpsmonE2E, SecondaryShutsDownOnFsdAndThePrimaryWaitEndsAtItsLogout) {
  ASSERT_TRUE(StartUpsmon(15));
  ASSERT_TRUE(nutd_.WaitForLogins(1, 10000)) << nutd_.Process().Seen();
  EXPECT_FALSE(ShutdownRan(1500));
  // What the monitor does before shutting its own host down: FSD, then a
  // bounded wait that ends as soon as the secondary has logged out.
  ASSERT_TRUE(nutd_.Say("shutdown 20000", "secondaries gone\n", 25000)) << nutd_.Process().Seen();
  EXPECT_TRUE(ShutdownRan(10000));
}

}  // namespace
}  // namespace mg
