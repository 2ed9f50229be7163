// mainsguardctl's write and batteries against the simulated UPS: values
// outside the input rules are refused before anything is stored or sent, a
// charging current that does not fit the battery type says how to go on, a
// setting of this PC alone leaves the UPS alone, and one run speaks one
// language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/ctl/ctl_rig.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

using CtlWrite = CtlRigTest;

// The commands that changed a UPS value, from the simulator's log.
std::string SetCommands(const std::string& text) {
  std::string sets;
  std::size_t pos = 0;
  while ((pos = text.find(": set ", pos)) != std::string::npos) {
    const std::size_t end = text.find('\n', pos);
    sets += text.substr(pos, end - pos) + "\n";
    pos = end;
  }
  return sets;
}

TEST_F(CtlWrite, ValuesOutsideTheInputRulesAreRefusedBeforeAnythingIsStoredOrSent) {
  StartSim();
  ASSERT_EQ(Run({"read"}).code, 0);  // refreshes the store's copies of the readings
  const std::string store = StoreDump();
  const std::string ups = Run({"read"}).out;
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"TWL=99:00"}, "TWL=99:00 is outside the allowed range 0:00 to 15:59"},
      {{"TWL=960"}, "TWL=16:00 is outside the allowed range 0:00 to 15:59"},  // seconds
      {{"POT=5:75"}, "POT=5:75 is outside the allowed range 0:00 to 15:59"},
      {{"SDT=166:00"}, "SDT=166:00 is outside the allowed range 0:00 to 165:59"},
      {{"LCS=805"}, "LCS=805: the charging current is set in steps of 10 mA"},
      {{"TWL=0:20", "LCS=5000"},
       "LCS=5000 mA is outside 800 to 1400 mA, the range of the battery type 'Lead-acid 12 V 7.2 Ah'"},
      {{"LCS=1000", "BATTERY=LiFePO4 12.8 V 10 Ah"},
       "LCS=1000 mA is outside 1500 to 2880 mA, the range of the battery type 'LiFePO4 12.8 V 10 Ah'"},
      {{"BATTERY=Nickel"}, "there is no battery type named 'Nickel'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"write"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[1]);
    const CtlRun r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // Nothing the window would say about a correction it made.
    EXPECT_EQ(r.err.find("corrected"), std::string::npos) << r.err;
    EXPECT_EQ(StoreDump(), store);
  }
  EXPECT_EQ(SetCommands(SimLog()), "");
  EXPECT_EQ(Run({"read"}).out, ups);
}

TEST_F(CtlWrite, AChargingCurrentOutsideTheBatteryTypeSaysWhatStandsInTheWayAndHowToGoOn) {
  // 1710 mA: outside the stored type's 800..1400; of the types that hold
  // it, AGM's 900..1800 is the narrowest.
  StartSim({"--set", "LCS=602"});
  const CtlRun before = Run({"read"});
  ASSERT_NE(before.out.find("LCS=1710\n"), std::string::npos) << before.out;
  ASSERT_NE(before.out.find("BATTERY=Lead-acid 12 V 7.2 Ah\n"), std::string::npos) << before.out;

  const CtlRun r = Run({"write", "TWL=1:20"});
  EXPECT_EQ(r.code, 1);
  for (const char* part : {"LCS=1710 mA is outside 800 to 1400 mA", "'Lead-acid 12 V 7.2 Ah'", "LCS=1400",
                           "BATTERY='AGM 12 V 9 Ah'", "mainsguardctl batteries"})
    EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
  EXPECT_EQ(r.err.find("corrected"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(SetCommands(SimLog()), "");

  // Either way out works.
  const CtlRun type = Run({"write", "TWL=1:20", "BATTERY=AGM 12 V 9 Ah"});
  EXPECT_EQ(type.code, 0) << type.err;
  const CtlRun current = Run({"write", "BATTERY=Lead-acid 12 V 7.2 Ah", "LCS=1400"});
  EXPECT_EQ(current.code, 0) << current.err;
  const CtlRun after = Run({"read"});
  EXPECT_NE(after.out.find("TWL=1:20\n"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("LCS=1400\n"), std::string::npos) << after.out;
}

TEST_F(CtlWrite, BatteriesListsTheTypesWriteTakesWithTheirRanges) {
  const CtlRun r = Run({"batteries"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Lead-acid 12 V 7.2 Ah           LCS 800..1400 mA\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LiFePO4 12.8 V 10 Ah            LCS 1500..2880 mA\n"), std::string::npos) << r.out;
}

TEST_F(CtlWrite, ASettingOfThisPcAloneDoesNotTalkToTheUps) {
  StartSim();
  ASSERT_EQ(Run({"status"}).code, 0);
  const std::size_t before = SimLog().size();
  const CtlRun r = Run({"write", "MONITOR=on"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string since = SimLog().substr(before);
  // The start's connection is all: no set command, no read of the configuration.
  EXPECT_EQ(SetCommands(SimLog()), "");
  EXPECT_EQ(since.find("read all"), since.rfind("read all")) << since;
  EXPECT_NE(Run({"read"}).out.find("MONITOR=on\n"), std::string::npos);
  // Nor do read, write or export speak of the lines; status does.
  EXPECT_EQ(r.err.find("line monitoring"), std::string::npos) << r.err;
  EXPECT_EQ(Run({"write", "TWL=0:30"}).err.find("line monitoring"), std::string::npos);
  EXPECT_NE(Run({"status"}).err.find("line monitoring is not available on COM1"), std::string::npos);
}

TEST_F(CtlWrite, OneRunSpeaksTheLanguageTheSettingsName) {
  StartSim();
  ASSERT_EQ(Run({"status"}).code, 0);
  {
    SqliteRegistry store(root());
    SaveRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, "language", kRegSz,
                      std::string("\\languageGER.dll"));
  }
  const CtlRun range = Run({"write", "TWL=99:00"});
  EXPECT_EQ(range.code, 1);
  EXPECT_NE(range.err.find("mainsguardctl: error: TWL=99:00 liegt außerhalb des erlaubten Bereichs"),
            std::string::npos)
      << range.err;
  const CtlRun status = Run({"status"});
  EXPECT_NE(status.err.find("Leitungsüberwachung an COM1 nicht möglich"), std::string::npos) << status.err;
  const CtlRun missing = Run({"import", (temp.Path() / "none.ini").string()});
  EXPECT_NE(missing.err.find("wurde abgelehnt; nichts wurde geändert"), std::string::npos) << missing.err;
  for (const CtlRun* r : {&range, &status, &missing})
    EXPECT_EQ(r->err.find("nothing was"), std::string::npos) << r->err;
}

}  // namespace
}  // namespace mg::test
