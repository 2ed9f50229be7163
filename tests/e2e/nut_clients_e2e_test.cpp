// Real NUT clients (Debian's nut-client: upsc and upsmon) against the
// network server on loopback, serving a scripted status (mainsguard-nutd).
// upsmon runs as a secondary on a private configuration and state
// directory; its shutdown command only writes a file.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/child_process.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

const char* const kUpsc = "/bin/upsc";

std::string FindUpsmon() {
  // Debian's /sbin/upsmon is a wrapper that refuses to run unless the
  // system's nut.conf enables it; the program itself lives here.
  for (const char* p : {"/lib/nut/upsmon", "/usr/lib/nut/upsmon", "/sbin/upsmon"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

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

// Runs upsc with args; its standard output.
std::string Upsc(const std::vector<std::string>& args, int* exitCode = nullptr) {
  ChildProcess c;
  if (!c.Start(kUpsc, args)) return "<upsc did not start>";
  c.WaitFor(std::string(1, '\0'), 5000);  // to the end of its output
  const int rc = c.Wait();
  if (exitCode) *exitCode = rc;
  return c.Seen();
}

void Write(const fs::path& p, const std::string& text, mode_t mode) {
  std::ofstream(p) << text;
  chmod(p.c_str(), mode);
}

TEST(NutClientsE2E, UpscListsTheVariablesAndFollowsTheLines) {
  if (std::string(MG_NUTD_PATH).empty()) GTEST_SKIP() << "mainsguard-nutd not built";
  if (access(kUpsc, X_OK) != 0) GTEST_SKIP() << "nut-client is not installed (./test.sh installs it)";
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
// upsmon 2.8 keeps its PID file in the system's run directory whatever the
// environment says, and refuses to start while another instance runs, so
// the tests that run it take a lock for the duration.
class UpsmonE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(MG_NUTD_PATH).empty()) GTEST_SKIP() << "mainsguard-nutd not built";
    upsmon_ = FindUpsmon();
    if (upsmon_.empty()) GTEST_SKIP() << "nut-client is not installed (./test.sh installs it)";
    lock_ = open("/tmp/mainsguard-upsmon-e2e.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    if (RealUpsmonRunning()) GTEST_SKIP() << "an upsmon of this machine is running";
    ASSERT_FALSE(root_.Path().empty());
    Write(root_.Path() / "users", "[mon]\n  password = \"s3cret-pw\"\n  upsmon secondary\n", 0600);
    ASSERT_TRUE(nutd_.Start({"--users", (root_.Path() / "users").string()})) << nutd_.Process().Seen();
    fs::create_directories(root_.Path() / "conf");
    fs::create_directories(root_.Path() / "state");
  }
  void TearDown() override {
    upsmon_p_.Stop();
    if (lock_ >= 0) close(lock_);
  }

  // A PID file naming a live upsmon means the machine's own monitor runs:
  // leave it alone. A stale one (a killed test run) would stop ours.
  static bool RealUpsmonRunning() {
    std::ifstream pidFile("/run/nut/upsmon.pid");
    int pid = 0;
    if (!(pidFile >> pid) || pid <= 0) return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return comm >> name && name == "upsmon";
  }

  bool StartUpsmon(int hostSyncS) {
    const fs::path dir = root_.Path();
    std::ostringstream conf;
    conf << "MONITOR mainsguard@127.0.0.1:" << nutd_.Port4() << " 1 mon \"s3cret-pw\" secondary\n"
         << "MINSUPPLIES 1\n"
         // Never a real shutdown: the command only writes a file.
         << "SHUTDOWNCMD \"/bin/sh -c 'echo shut down >> " << (dir / "shutdown-ran").string() << "'\"\n"
         << "POLLFREQ 1\nPOLLFREQALERT 1\nDEADTIME 10\nFINALDELAY 0\n"
         << "HOSTSYNC " << hostSyncS << "\n"
         << "POWERDOWNFLAG " << (dir / "state" / "killpower").string() << "\n";
    Write(dir / "conf" / "upsmon.conf", conf.str(), 0600);
    // -F: stay in the foreground; -p: one process, so no user switch is
    // needed to reach the temporary directory.
    return upsmon_p_.Start(upsmon_, {"-F", "-p"},
                           {"NUT_CONFPATH=" + (dir / "conf").string(),
                            "NUT_STATEPATH=" + (dir / "state").string(),
                            "NUT_ALTPIDPATH=" + (dir / "state").string()});
  }
  bool ShutdownRan(int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
      if (fs::exists(root_.Path() / "shutdown-ran")) return true;
      usleep(100 * 1000);
    }
    return false;
  }

  std::string upsmon_;
  int lock_ = -1;
  TempRoot root_{"mg-upsmon"};
  Nutd nutd_;
  ChildProcess upsmon_p_;
};

TEST_F(UpsmonE2E, SecondaryShutsDownOnOnBatteryWithLowBattery) {
  ASSERT_TRUE(StartUpsmon(2));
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
