// The UPS parameters on mainsguardctl's command line: which names are
// written, which are only shown, the window's ranges, and what read shows of
// the store's mirrors.
#include <gtest/gtest.h>

#include <string>

#include "ctl/parameters.h"
#include "platform/fake/memory_registry.h"
#include "platform/registry.h"
#include "protocol/version_gates.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"

namespace mg::ctl {
namespace {

// Each case's error text also gives the expected result: an empty one means ParseAssignment must
// return true and leave the error empty. Names match in either letter case, and messages use the
// capital form, so "tmp=20" is refused as TMP.
TEST(CtlParameters, NamesAreWrittenShownOrUnknown) {
  struct Case {
    const char* text;
    const char* error;  // "" when the assignment is taken
  };
  const Case kCases[] = {
      {"twl=90", ""},
      {"BATTERY=Type1", ""},
      {"CTL=5", "CTL follows from the battery type and cannot be written"},
      {"tmp=20", "TMP follows from the battery type and cannot be written"},
      {"RBS=1", "RBS follows from the battery type and cannot be written"},
      {"CCD=off", "CCD follows from the battery type and cannot be written"},
      {"XYZ=1", "unknown parameter 'XYZ'"},
      {"FIRMWARE=1", "unknown parameter 'FIRMWARE'"},
  };
  for (const Case& c : kCases) {
    Assignment a;
    std::string error;
    EXPECT_EQ(ParseAssignment(c.text, &a, &error), *c.error == '\0') << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Parsing and range checking are separate steps: "TWL=16:00" parses, and only CheckInputRange
// refuses it. "POT=0:60" is refused although 60 seconds lie far below 15:59, so the seconds part
// has its own bound. "off" passes as in range.
TEST(CtlParameters, TimesAreHeldToTheWindowsRanges) {
  struct Case {
    const char* text;
    const char* largest;  // "" when in range
  };
  const Case kCases[] = {
      {"TWL=15:59", ""},       {"TWL=16:00", "15:59"}, {"POT=0:60", "15:59"},
      {"SDT=165:59", ""},      {"SDT=166:00", "165:59"}, {"SDT=off", ""},
  };
  for (const Case& c : kCases) {
    Assignment a;
    std::string error;
    ASSERT_TRUE(ParseAssignment(c.text, &a, &error)) << c.text << ": " << error;
    const bool inRange = *c.largest == '\0';
    EXPECT_EQ(CheckInputRange(a, &error), inRange) << c.text;
    if (!inRange) {
      EXPECT_NE(error.find(c.largest), std::string::npos) << c.text << ": " << error;
    }
  }
}

// read shows the mirrors the firmware's gates open, and the switchable
// ones as "off" while they hold their off marker.
TEST(CtlParameters, ReadShowsTheMirrorsOfOpenGatesWithOffMarkers) {
  frmMain w;
  MemoryRegistry store;
  AppContext ctx;
  SetMainWindow(ctx, &w);
  ctx.registry = &store;
  // The gates follow the text of this box, so each SetText below changes what is shown while the
  // store stays the same.
  ctx.link.versionSource = &w.txtFirmware_Version;
  auto put = [&](std::string_view name, long long v) {
    SaveRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, name, kRegDword, v);
  };
  // 10000 and 1000 are the off markers of CCD and RCL; 200 is an ordinary value and appears as
  // RCH=200. The 5 is padded to CTL=005.
  put("upsBatteryCTL", 5);
  put("upsChargeCountDown", 10000);
  put("upsRemainCurrentLow", 1000);
  put("upsRemainCurrentHigh", 200);

  // Leaves out the names this test does not check and joins the rest in the order returned, so the
  // comparisons below also fix that order.
  auto shown = [&] {
    std::string out;
    for (const auto& [name, value] : ReadableValues(ctx)) {
      if (name != "TWL" && name != "SDT" && name != "POT" && name != "LCS" && name != "BATTERY" &&
          name != "MONITOR")
        out += name + "=" + value + " ";
    }
    return out;
  };
  w.txtFirmware_Version.SetText("USV 01.09");
  EXPECT_EQ(shown(), "FIRMWARE=USV 01.09 ");
  w.txtFirmware_Version.SetText("USV 02.00");
  // A mirror whose gate is open but which has no stored value is still listed, with nothing after
  // its "=".
  EXPECT_EQ(shown(), "PFL= FIRMWARE=USV 02.00 CTL=005 CTH= TMP= AGE= ");
  w.txtFirmware_Version.SetText("USV 02.07");
  EXPECT_EQ(shown(),
            "PFL= FIRMWARE=USV 02.07 CTL=005 CTH= TMP= AGE= DIT= LTL= CCD=off RCL=off RCH=200 RBS= ");
}

}  // namespace
}  // namespace mg::ctl
