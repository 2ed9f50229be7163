#include "protocol/version_gates.h"

#include <gtest/gtest.h>

#include "platform/controls.h"
#include "protocol/link_state.h"

namespace mg {
namespace {

struct VersionCase {
  const char* actual;
  const char* required;
  bool expected;
};

TEST(VersionAtLeast, ComparesMajorThenMinor) {
  const VersionCase cases[] = {
      {"USV 02.07", "02.07", true},
      {"02.07", "02.07", true},
      {"03.00", "02.07", true},
      {"02.06", "02.07", false},
      {"01.99", "02.00", false},
      {"02.10", "02.07", true},
      {"", "02.00", false},
      {"1.9", "02.00", false},
      {"2.9", "02.07", true},       // single-digit major, minor read as 9
      {"USV", "02.00", false},      // type word alone: no point
      {"USV ", "02.00", false},
      {"0207", "02.00", false},     // no point in actual
      {"02.07", "0207", false},     // no point in required
      {"UPG 02.00", "02.00", true},
      {"USV 02.00", "02.00", true},
      {"USV 02.00", "02.07", false},
      {"02.071", "02.07", true},    // extra digits beyond the width are cut
      {"02.069", "02.07", false},   // 06, not 069
      {"A B 02.07", "02.07", false},  // only the first word is dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionAtLeast(c.actual, c.required), c.expected)
        << "actual '" << c.actual << "' required '" << c.required << "'";
  }
}

TEST(FirmwareVersionAtLeast, ReadsTheVersionBoxAfreshOnEveryCall) {
  LinkState link;
  EXPECT_FALSE(FirmwareVersionAtLeast(link, "02.00"));

  TextBox box("txtFirmware_Version");
  link.versionSource = &box;
  EXPECT_FALSE(FirmwareVersionAtLeast(link, "02.00"));  // empty before identification
  box.SetText("USV 02.00");
  EXPECT_TRUE(FirmwareVersionAtLeast(link, "02.00"));
  EXPECT_FALSE(FirmwareVersionAtLeast(link, "02.07"));
  box.SetText("USV 02.07");
  EXPECT_TRUE(FirmwareVersionAtLeast(link, "02.07"));
  link.versionSource = nullptr;
  EXPECT_FALSE(FirmwareVersionAtLeast(link, "02.00"));
}

}  // namespace
}  // namespace mg
