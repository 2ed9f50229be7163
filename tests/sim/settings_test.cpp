// Setting commands keep their value in the UPS's own unit, so that the next
// read shows it with the same off markers the reader expects.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/lib/ups_replies.h"
#include "sim_fixture.h"

namespace mg::sim::test {
namespace {

struct SetCase {
  const char* command;
  const char* keyword;
  int raw;  // what the next read shows
};

TEST(Settings, TheNextReadShowsWhatWasSet) {
  const SetCase cases[] = {
      {"#TWL=060", "TWL", 60},      {"#TWL=OFF", "TWL", 1000},   {"#TWL=959", "TWL", 959},
      {"#SDT=0300", "SDT", 300},    {"#SDT=OFF", "SDT", 10000},  {"#SDT=9959", "SDT", 9959},
      {"#POT=OFF", "POT", 1000},    {"#POT=000", "POT", 0},      {"#PFL=215", "PFL", 215},
      {"#CTL=-005", "CTL", -5},     {"#CTL=0005", "CTL", 5},     {"#CTH=0045", "CTH", 45},
      {"#AGE=036", "AGE", 36},      {"#LCS=0.80", "LCS", 282},   {"#LCS=2.88", "LCS", 1015},
      {"#DIT=OFF", "DIT", 0},       {"#LTL=ON_", "LTL", 1},      {"#CCD=OFF", "CCD", 10000},
      {"#CCD=0012", "CCD", 12},     {"#RCL=OFF", "RCL", 1000},   {"#RCH=120", "RCH", 120},
  };
  for (const SetCase& c : cases) {
    Line line;
    ASSERT_EQ(line.Exchange(c.command, kSetReplyBytes).size(), 26u) << c.command;
    const bool second = std::string("DIT LTL CCD RCL RCH").find(c.keyword) != std::string::npos;
    const std::string read = second ? line.Exchange("#RHDM", kExtendedReadReplyBytes)
                                    : line.Exchange("#READ", kReadReplyBytes);
    EXPECT_EQ(Field(read, c.keyword, 5), c.raw) << c.command;
    EXPECT_EQ(line.ups->Device().Value(c.keyword), c.raw) << c.command;
  }
}

// Values the UPS cannot take: answered (26 bytes, "rejected"), not kept.
TEST(Settings, MalformedValuesAreRejectedAndTheOldValueStays) {
  const char* const bad[] = {"#SDT=300",  "#TWL=60",   "#TWL=abc", "#LCS=0,80", "#LCS=.80",
                             "#PFL=000",  "#PFL=200",  "#CTL=-5",  "#DIT=ON",   "#CCD=off",
                             "#TWL=",     "#RBS=ON_",  "#TWL=1000"};
  for (const char* cmd : bad) {
    Line line;
    const std::string kw = std::string(cmd).substr(1, 3);
    const int before = line.ups->Device().Value(kw);
    const std::string reply = line.Exchange(cmd, kSetReplyBytes);
    ASSERT_EQ(reply.size(), 26u) << cmd;
    EXPECT_TRUE(Contains(reply, "rejected")) << cmd;
    EXPECT_EQ(line.ups->Device().Value(kw), before) << cmd;
  }
}

// The program turns the raw LCS back into milliamperes with
// 10 * LinearMap(100 n, 28200, 101500, 80, 288), where LinearMap adds 0.5
// and rounds halves to even. Whatever current is sent, it must read back.
TEST(Settings, EveryLoadCurrentReadsBackAsTheSameMilliamperes) {
  auto programMa = [](int raw) {
    const double y = 80.0 + (100.0 * raw - 28200.0) * (288.0 - 80.0) / (101500.0 - 28200.0);
    return 10 * static_cast<int>(std::nearbyint(y + 0.5));  // ties to even by default
  };
  EXPECT_EQ(programMa(282), 800);
  EXPECT_EQ(programMa(1015), 2880);
  for (int centiamps = 0; centiamps <= 999; ++centiamps)
    ASSERT_EQ(programMa(LcsRawFromCentiamps(centiamps)), centiamps * 10) << centiamps;
}

TEST(Settings, BatteryResetClearsTheRequestAndTheStatus) {
  UpsConfig cfg;
  cfg.values = {{"RBS", 2}, {"STAT", 1}};
  Line line(cfg);
  EXPECT_EQ(Field(line.Exchange("#RHDM", 80), "RBS", 5), 2);
  EXPECT_EQ(Field(line.Exchange("#BCR?", 42), "STAT", 2), 1);
  ASSERT_EQ(line.Exchange("#RBS=OFF", 26).size(), 26u);
  EXPECT_EQ(Field(line.Exchange("#RHDM", 80), "RBS", 5), 0);
  EXPECT_EQ(Field(line.Exchange("#BCR?", 42), "STAT", 2), 0);
}

TEST(Settings, OlderFirmwareDoesNotKnowLaterParameters) {
  UpsConfig cfg;
  cfg.firmware = "01.50";
  Line line(cfg);
  const std::string reply = line.Exchange("#PFL=215", 10);
  EXPECT_TRUE(Contains(reply, "err02")) << reply;
  EXPECT_EQ(line.ups->Device().Value("PFL"), 180);
}

}  // namespace
}  // namespace mg::sim::test
