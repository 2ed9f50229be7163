// mainsguardctl against the simulator program on a pseudo-terminal: the
// usage errors, status, read, write with its verification, and the
// monitor's single instance and orderly end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/ctl_process.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

bool Built() { return !std::string(MG_CTL_PATH).empty() && !std::string(MG_SIM_PATH).empty(); }

struct Result {
  int code;
  std::string out, err;
};

class CtlE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Built()) GTEST_SKIP() << "mainsguardctl or the simulator not built";
    ASSERT_FALSE(temp.Path().empty());
  }
  // The simulator on COM1 of the temporary root, with `extra` options.
  void StartSim(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--root", root(), "--port", "COM1", "--reply-latency", "0",
                                  "--log", (temp.Path() / "sim.log").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(sim.Start(MG_SIM_PATH, args));
    ASSERT_TRUE(sim.WaitFor("\n", 5000)) << "the simulator printed no device";
  }
  std::vector<std::string> Env() const {
    return {"XDG_CONFIG_HOME=" + (temp.Path() / "config").string(), "MAINSGUARD_ROOT="};
  }
  Result Run(std::vector<std::string> args, bool withRoot = true) {
    if (withRoot) args.insert(args.begin(), {"--root", root()});
    CtlProcess p;
    EXPECT_TRUE(p.Start(MG_CTL_PATH, args, Env()));
    const int code = p.Wait(60000);
    return {code, p.out, p.err};
  }
  std::string root() const { return temp.Path().string(); }

  TempRoot temp{"mg-ctl-e2e"};
  ChildProcess sim;
};

TEST_F(CtlE2E, UsageErrorsEndWithStatusTwoAndOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{}, "no verb given"},
      {{"frobnicate"}, "unknown verb 'frobnicate'"},
      {{"--bogus", "status"}, "unknown option '--bogus'"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "COM0", "status"}, "--port takes COM1 to COM9"},
      {{"--port", "/dev/ttyS0", "status"}, "--port takes COM1 to COM9"},
      {{"status", "extra"}, "status: unexpected argument 'extra'"},
      {{"read", "--yes"}, "read: unexpected argument '--yes'"},
      {{"write"}, "write: no NAME=VALUE given"},
      {{"write", "TWL"}, "'TWL' is not NAME=VALUE"},
      {{"write", "XYZ=1"}, "unknown parameter 'XYZ'"},
      {{"write", "CTL=5"}, "CTL follows from the battery type"},
      {{"write", "TWL=5:99x"}, "TWL=5:99x: expected off, M:SS or seconds"},
      {{"write", "LCS=1.5"}, "expected milliamperes"},
      {{"write", "PFL=200"}, "expected 180 or 215"},
      {{"write", "TWL=off", "twl=0:10"}, "TWL given twice"},
      {{"monitor", "now"}, "monitor: unexpected argument 'now'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Result r = Run(c.args, false);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Nothing was touched: a usage error comes before the machine root.
  EXPECT_FALSE(fs::exists(temp.Path() / "registry.sqlite"));
}

TEST_F(CtlE2E, HelpExplainsEveryVerb) {
  const Result general = Run({"--help"}, false);
  EXPECT_EQ(general.code, 0);
  for (const char* verb : {"status", "read", "write", "monitor", "upgrade", "export", "import"}) {
    EXPECT_NE(general.out.find(std::string("  ") + verb), std::string::npos) << verb;
    const Result one = Run({verb, "--help"}, false);
    EXPECT_EQ(one.code, 0) << verb;
    EXPECT_NE(one.out.find(std::string("mainsguardctl [OPTIONS] ") + verb), std::string::npos)
        << one.out;
  }
}

TEST_F(CtlE2E, StatusReportsTheConnectionAndLinesUnknownOnAPty) {
  StartSim();
  const Result r = Run({"status"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("connected=yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("firmware=USV 02.07\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cts=unknown\ncd=unknown\n"), std::string::npos) << r.out;

  const Result json = Run({"status", "--json"});
  EXPECT_EQ(json.code, 0);
  EXPECT_NE(json.out.find("\"connected\": \"yes\""), std::string::npos) << json.out;
  EXPECT_EQ(json.out.front(), '{');

  // A port without a UPS.
  const Result none = Run({"--port", "COM2", "status"});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.out.find("connected=no\n"), std::string::npos) << none.out;
  EXPECT_NE(none.err.find("the UPS does not answer on COM2"), std::string::npos) << none.err;
}

TEST_F(CtlE2E, StatusOverANetworkSerialPortReportsTheLines) {
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, {"--root", root(), "--port", "COM1", "--listen", "127.0.0.1:0",
                                      "--log", (temp.Path() / "sim.log").string()}));
  ASSERT_EQ(sim.FirstLine(5000).rfind("rfc2217://127.0.0.1:", 0), 0u) << sim.Seen();
  const Result r = Run({"status"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("connected=yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cts=high\ncd=high\n"), std::string::npos) << r.out;
}

TEST_F(CtlE2E, ReadPrintsEveryParameterInTheWindowsUnits) {
  StartSim({"--set", "TWL=75", "--set", "SDT=10000", "--set", "CTL=-5", "--set", "TMP=31"});
  const Result r = Run({"read"});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* line : {"TWL=1:15\n", "SDT=off\n", "POT=2:00\n", "LCS=800\n", "PFL=180\n",
                           "FIRMWARE=USV 02.07\n", "CTL=-5\n", "TMP=31\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  const Result json = Run({"read", "--json"});
  EXPECT_NE(json.out.find("\"TWL\": \"1:15\""), std::string::npos) << json.out;
}

TEST_F(CtlE2E, WriteVerifiesByReadingBack) {
  StartSim();
  const Result w = Run({"write", "TWL=1:30", "SDT=off", "POT=45", "MONITOR=on"});
  EXPECT_EQ(w.code, 0) << w.err;
  const Result r = Run({"read"});
  EXPECT_NE(r.out.find("TWL=1:30\nSDT=off\nPOT=0:45\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MONITOR=on\n"), std::string::npos) << r.out;
}

TEST_F(CtlE2E, AValueTheUpsRefusesIsNamedAndFails) {
  StartSim({"--refuse", "POT"});
  const Result w = Run({"write", "TWL=0:20", "POT=3:00"});
  EXPECT_EQ(w.code, 1);
  EXPECT_NE(w.err.find("POT=3:00 did not take"), std::string::npos) << w.err;
  EXPECT_EQ(w.err.find("TWL=0:20 did not take"), std::string::npos) << w.err;
}

TEST_F(CtlE2E, AWriteWithoutAUpsChangesNothingAndFails) {
  const Result w = Run({"write", "TWL=0:20"});
  EXPECT_EQ(w.code, 1);
  EXPECT_NE(w.err.find("the UPS does not answer on COM1"), std::string::npos) << w.err;
}

TEST_F(CtlE2E, OneMonitorPerRootEndingInOrderOnSigterm) {
  StartSim();
  ASSERT_EQ(Run({"write", "MONITOR=on"}).code, 0);
  CtlProcess monitor;
  ASSERT_TRUE(monitor.Start(MG_CTL_PATH, {"--root", root(), "monitor"}, Env()));
  ASSERT_TRUE(monitor.WaitForErr("monitoring on COM1", 20000)) << monitor.err;
  EXPECT_NE(monitor.err.find("watching the mains"), std::string::npos) << monitor.err;

  const Result second = Run({"monitor"});
  EXPECT_EQ(second.code, 1);
  EXPECT_NE(second.err.find("another monitor runs"), std::string::npos) << second.err;

  monitor.Signal(SIGTERM);
  EXPECT_EQ(monitor.Wait(20000), 0) << monitor.err;
  EXPECT_NE(monitor.err.find("monitoring ended"), std::string::npos) << monitor.err;
  // Every line is one event with its level.
  std::size_t pos = 0;
  while (pos < monitor.err.size()) {
    const std::size_t end = monitor.err.find('\n', pos);
    const std::string line = monitor.err.substr(pos, end - pos);
    // (The serial layer's own notes carry the shared "mainsguard: " prefix.)
    EXPECT_TRUE(line.rfind("mainsguardctl: ", 0) == 0 || line.rfind("mainsguard: ", 0) == 0)
        << line;
    pos = end == std::string::npos ? monitor.err.size() : end + 1;
  }
  // The port was closed: the next command gets it.
  EXPECT_EQ(Run({"status"}).code, 0);
}

}  // namespace
}  // namespace mg
