// mainsguardctl against the simulator program on a pseudo-terminal: the
// usage errors, status, write with its verification read back, an export
// and import round trip, and the monitor's single instance and orderly end;
// status over a network serial port. The verbs' logic, and read's units of
// every parameter, run in-process in tests/ctl.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/e2e/ctl_fixture.h"
#include "tests/e2e/stored_settings.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

using CtlE2E = CtlE2ETest;
using Result = CtlResult;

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
      {{"batteries", "all"}, "batteries: unexpected argument 'all'"},
      {{"upgrade"}, "upgrade: exactly one FILE expected"},
      {{"upgrade", "a.bin", "b.bin"}, "upgrade: exactly one FILE expected"},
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
  for (const char* verb : {"status", "read", "write", "batteries", "monitor", "upgrade", "export", "import"}) {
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
  // The start command it records is the tray program's, not its own.
  {
    SqliteRegistry registry(root());
    const std::string start = ReadRegistryValue(registry, kHkeyLocalMachine, kRunKey, kUpsStartValue);
    EXPECT_NE(start.find("/mainsguard /"), std::string::npos) << start;
  }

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
  StartNetworkSim();
  const Result r = Run({"status"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("connected=yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cts=high\ncd=high\n"), std::string::npos) << r.out;
}

TEST_F(CtlE2E, WriteVerifiesByReadingBack) {
  StartSim();
  const Result w = Run({"write", "TWL=1:30", "SDT=off", "POT=45", "MONITOR=on"});
  EXPECT_EQ(w.code, 0) << w.err;
  const Result r = Run({"read"});
  EXPECT_NE(r.out.find("TWL=1:30\nSDT=off\nPOT=0:45\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MONITOR=on\n"), std::string::npos) << r.out;
}

TEST_F(CtlE2E, AWriteWithoutAUpsChangesNothingAndFails) {
  const Result w = Run({"write", "TWL=0:20"});
  EXPECT_EQ(w.code, 1);
  EXPECT_NE(w.err.find("the UPS does not answer on COM1"), std::string::npos) << w.err;
}

TEST_F(CtlE2E, OneMonitorPerRootEndingInOrderOnSigterm) {
  StartSim();
  ASSERT_EQ(Run({"write", "MONITOR=on"}).code, 0);
  ChildProcess monitor;
  StartCtl(monitor, {"monitor"});
  ASSERT_TRUE(monitor.WaitForErr("monitoring on COM1", 20000)) << monitor.SeenErr();
  ASSERT_TRUE(monitor.WaitForErr("connected to the UPS on COM1 (firmware USV 02.07)", 20000)) << monitor.SeenErr();
  // A pseudo-terminal has no modem lines: the monitor says so, once.
  const std::string note = "line monitoring is not available on COM1";
  EXPECT_TRUE(monitor.WaitForErr(note, 5000)) << monitor.SeenErr();

  const Result second = Run({"monitor"});
  EXPECT_EQ(second.code, 1);
  EXPECT_NE(second.err.find("another monitor runs"), std::string::npos) << second.err;

  monitor.Signal(SIGTERM);
  EXPECT_EQ(monitor.Wait(20000), 0) << monitor.SeenErr();
  EXPECT_NE(monitor.SeenErr().find("monitoring ended"), std::string::npos) << monitor.SeenErr();
  // Every line is one event with its level, in words: no status bar dumps,
  // no lost connection for the port the end closed, the note said once.
  const std::string& log = monitor.SeenErr();
  EXPECT_TRUE(AllLogLines(log));
  for (const char* internal : {"status:", "picture", "state:", "was lost"})
    EXPECT_EQ(log.find(internal), std::string::npos) << internal << "\n" << log;
  EXPECT_EQ(log.find(note), log.rfind(note)) << log;
  // The port was closed: the next command gets it.
  EXPECT_EQ(Run({"status"}).code, 0);
}

// The real programs' round trip: an exported file, changed, comes back
// into the store and onto the UPS.
TEST_F(CtlE2E, AnExportedFileImportsIntoTheStoreAndOntoTheUps) {
  StartSim();
  const fs::path file = temp.Path() / "saved.ini";
  const Result exported = Run({"export", file.string()});
  ASSERT_EQ(exported.code, 0) << exported.err;
  const std::string text = ReadText(file);
  ASSERT_NE(text.find("IDENTIFIER=UPS_Configuration_File\n"), std::string::npos) << text;
  const std::size_t at = text.find("txtTWLSec=");
  ASSERT_NE(at, std::string::npos) << text;
  std::string changed = text;
  changed.replace(at, text.find('\n', at) - at, "txtTWLSec=40");
  std::ofstream(file) << changed;

  const Result imported = Run({"import", file.string()});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_NE(imported.err.find("were stored and written to the UPS"), std::string::npos) << imported.err;
  EXPECT_EQ(StoredNumber(temp.Path(), "txtTWLSec"), 40);
  EXPECT_NE(ReadText(temp.Path() / "sim.log").find(": set "), std::string::npos) << ReadText(temp.Path() / "sim.log");
}

}  // namespace
}  // namespace mg
