// mainsguardctl's verbs in-process against the simulated UPS: read in the
// Windows units, write with its verification and the values the UPS
// refuses, export and import with the files they refuse, and the monitor's
// shutdown on a critical alarm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ctl/ctl_rig.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

using Ctl = CtlRigTest;

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The first `from` replaced by `to` in text (which must hold it).
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every command loads the stored settings; the stored battery type goes in
// before the stored charging current, and a pair that fits says nothing.
TEST_F(Ctl, AStoredBatteryTypeAndCurrentThatFitSayNothingAtTheNextCommand) {
  StartSim();
  const CtlRun w = Run({"write", "LCS=900", "BATTERY=AGM 12 V 9 Ah"});
  ASSERT_EQ(w.code, 0) << w.err;
  const CtlRun r = Run({"read"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("LCS=900\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("charging current"), std::string::npos) << r.err;
}

TEST_F(Ctl, ReadPrintsEveryParameterInTheWindowsUnits) {
  StartSim({"--set", "TWL=75", "--set", "SDT=10000", "--set", "CTL=-5", "--set", "TMP=31"});
  const CtlRun r = Run({"read"});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* line : {"TWL=1:15\n", "SDT=off\n", "POT=2:00\n", "LCS=800\n", "PFL=180\n",
                           "FIRMWARE=USV 02.07\n", "CTL=-5\n", "TMP=31\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  const CtlRun json = Run({"read", "--json"});
  EXPECT_NE(json.out.find("\"TWL\": \"1:15\""), std::string::npos) << json.out;
}

TEST_F(Ctl, AValueTheUpsRefusesIsNamedAndFails) {
  StartSim({"--refuse", "POT"});
  const CtlRun w = Run({"write", "TWL=0:20", "POT=3:00"});
  EXPECT_EQ(w.code, 1);
  EXPECT_NE(w.err.find("POT=3:00 did not take"), std::string::npos) << w.err;
  EXPECT_EQ(w.err.find("TWL=0:20 did not take"), std::string::npos) << w.err;
}

TEST_F(Ctl, ExportThenImportBringsTheSettingsAndTheUpsParametersBack) {
  StartSim();
  ASSERT_EQ(Run({"write", "TWL=1:30", "MONITOR=on"}).code, 0);
  const fs::path file = temp.Path() / "saved.ini";
  const CtlRun exported = Run({"export", file.string()});
  ASSERT_EQ(exported.code, 0) << exported.err;
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("IDENTIFIER=UPS_Configuration_File\n"), std::string::npos) << text;
  EXPECT_NE(text.find("txtTWLSec=30\n"), std::string::npos) << text;

  // Changed on the UPS (TWL) and in this PC's settings only (MONITOR).
  ASSERT_EQ(Run({"write", "TWL=0:20", "MONITOR=off"}).code, 0);
  ASSERT_EQ(StoredNumber(temp.Path(), "chkUPSinstall"), 0);

  const CtlRun imported = Run({"import", file.string()});
  EXPECT_EQ(imported.code, 0) << imported.err;
  // It says what it did, not what the window would still have to do.
  EXPECT_NE(imported.err.find("were stored and written to the UPS"), std::string::npos) << imported.err;
  EXPECT_EQ(imported.err.find("configuration window"), std::string::npos) << imported.err;
  EXPECT_EQ(StoredNumber(temp.Path(), "chkUPSinstall"), 1);
  EXPECT_EQ(StoredNumber(temp.Path(), "txtTWLMin"), 1);
  EXPECT_EQ(StoredNumber(temp.Path(), "txtTWLSec"), 30);
  // The UPS has it again, not just the store.
  const CtlRun r = Run({"read"});
  EXPECT_NE(r.out.find("TWL=1:30\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MONITOR=on\n"), std::string::npos) << r.out;
}

TEST_F(Ctl, FilesThatAreNotUsableConfigurationsAreRefusedAndChangeNothing) {
  StartSim();
  const fs::path good = temp.Path() / "good.ini";
  ASSERT_EQ(Run({"export", good.string()}).code, 0);
  const std::string text = ReadText(good);
  struct Case {
    const char* what;
    std::string content;  // empty: no such file
  };
  const Case cases[] = {
      {"foreign", "#!/bin/sh\necho not a configuration\n"},
      {"another identifier", Replaced(text, "IDENTIFIER=UPS_Configuration_File", "IDENTIFIER=Other_File")},
      {"a check box of 7", Replaced(text, "chkTWL=1", "chkTWL=7")},
      {"letters in a number", Replaced(text, "txtLCS=800", "txtLCS=8OO")},
      {"a port the list lacks", Replaced(text, "cmbComPorts=COM1", "cmbComPorts=/dev/sda")},
      {"missing", ""},
  };
  // The store's copies of the UPS's readings are refreshed as every verb
  // that reads the UPS does; from here on the UPS does not change.
  ASSERT_EQ(Run({"read"}).code, 0);
  const std::string before = StoreDump();
  ASSERT_NE(before, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = temp.Path() / "candidate.ini";
    fs::remove(file);
    if (!c.content.empty()) WriteText(file, c.content);
    const CtlRun r = Run({"import", file.string()});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("was refused; nothing was changed"), std::string::npos) << r.err;
    EXPECT_EQ(StoreDump(), before);
  }
  EXPECT_EQ(ReadText(good), text);
}

// The lines of a network serial port: the critical line drops while the
// monitor runs, and an interrupt ends it in order.
TEST_F(Ctl, MonitorOverANetworkSerialPortRequestsTheShutdownWhenTheCriticalLineDrops) {
  machine.link.SetModemLines(true);
  StartSim();
  // The first run stores every setting at its first-run value.
  ASSERT_EQ(Run({"status"}).code, 0);
  StoreCriticalAlarmSettings(temp.Path());

  machine.ups->ScheduleLine(machine.pump.NowMs() + 10000, sim::SimulatedUps::Line::Cd, false);
  // A 0-minute alarm runs out within seconds; a second request would have
  // come by the interrupt.
  machine.interruptsAtMs = {40000};
  const CtlRun monitor = Run({"monitor"});
  EXPECT_EQ(monitor.code, 0) << monitor.err;
  EXPECT_NE(monitor.err.find("monitoring on COM1"), std::string::npos) << monitor.err;
  EXPECT_NE(monitor.err.find("connected to the UPS on COM1"), std::string::npos) << monitor.err;
  ASSERT_EQ(machine.shutdown.calls.size(), 1u) << monitor.err;
  EXPECT_EQ(machine.shutdown.calls[0].mode, 2);
  EXPECT_NE(Stored(temp.Path(), "ups_last_shutdown"), "");
  EXPECT_NE(monitor.err.find("monitoring ended"), std::string::npos) << monitor.err;
  EXPECT_TRUE(AllLogLines(monitor.err));
  // The notices are log lines of their own, with their level.
  EXPECT_NE(monitor.err.find("mainsguardctl: warning: Critical state of the UPS"), std::string::npos) << monitor.err;
}

}  // namespace
}  // namespace mg::test
