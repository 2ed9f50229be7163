// The simulator program's command line.
#include <gtest/gtest.h>

#include "sim/lib/sim_options.h"

namespace mg::sim {
namespace {

// One long command line checks that the options do not disturb each other and that each "a:b" or
// "a@b" value is split the right way round.
TEST(SimOptions, ParseTheUpsAndItsFaults) {
  SimOptions o;
  std::string err;
  ASSERT_TRUE(ParseSimOptions({"--firmware", "01.50", "--boot-loader", "--full-speed", "--port",
                               "COM4", "--root", "/r", "--set", "LCS=1015", "--set", "CTL=-5",
                               "--delay", "6000@#READ", "--short", "3", "--silent-after", "7",
                               "--disappear-at", "4:10", "--refuse", "TWL", "--resend-at", "10:3",
                               "--silent-at", "5", "--bad-checksum-at", "2047:-1", "--block-gap", "0",
                               "--disappear-at-block", "7:30"},
                              &o, &err))
      << err;
  EXPECT_EQ(o.ups.firmware, "01.50");
  EXPECT_TRUE(o.ups.bootLoader);
  EXPECT_TRUE(o.ups.fullSpeed);
  EXPECT_EQ(o.port, "COM4");
  EXPECT_EQ(o.root, "/r");
  EXPECT_EQ(o.ups.values.at("LCS"), 1015);
  EXPECT_EQ(o.ups.values.at("CTL"), -5);
  ASSERT_EQ(o.ups.replyFaults.size(), 2u);
  EXPECT_EQ(o.ups.replyFaults[0].kind, ReplyFault::Kind::Delay);
  EXPECT_EQ(o.ups.replyFaults[0].amount, 6000);
  EXPECT_EQ(o.ups.replyFaults[0].match, "#READ");
  // "--short 3" has no "@command" part, which leaves match empty, whereas "6000@#READ" is split
  // into the amount 6000 and the command it applies to.
  EXPECT_EQ(o.ups.replyFaults[1].match, "");
  EXPECT_EQ(o.ups.silentAfter, 7);
  EXPECT_EQ(o.ups.disappearAt, 4);
  // In "4:10" the part before the colon says when, the part after it how many bytes are kept;
  // "7:30" for the block option works alike.
  EXPECT_EQ(o.ups.disappearKeepBytes, 10);
  EXPECT_EQ(o.ups.disappearAtBlock, 7);
  EXPECT_EQ(o.ups.disappearAtBlockKeepBytes, 30);
  EXPECT_EQ(o.ups.refused.count("TWL"), 1u);
  ASSERT_EQ(o.ups.blockFaults.size(), 3u);
  // Block faults keep their command line order. The count follows the colon: "10:3" gives 3, a
  // bare "5" gives 1, and "2047:-1" keeps -1 as it is.
  EXPECT_EQ(o.ups.blockFaults[0].times, 3);
  EXPECT_EQ(o.ups.blockFaults[1].times, 1);
  EXPECT_EQ(o.ups.blockFaults[2].times, -1);
  // Zero is a valid gap and must not be taken for a missing value.
  EXPECT_EQ(o.ups.blockGapMs, 0);
}

// Several cases sit just past a limit: block 2048 is refused while 2047 passes in the test above,
// and "--disappear-at" does not accept 0. The firmware and date cases lack their leading zeros.
TEST(SimOptions, RejectWhatCannotBeRight) {
  const std::vector<std::vector<std::string>> bad = {
      {"--firmware", "2.7"},  {"--port", "COM10"},     {"--port", "../../etc"},
      {"--port", "COM0"},     {"--set", "XYZ=1"},      {"--set", "TWL=ten"},
      {"--refuse", "TMP"},    {"--resend-at", "2048"}, {"--disappear-at", "0"},
      {"--delay"},            {"--bogus"},             {"--date", "1.1.24"},
      {"--disappear-at-block", "2048"}};
  for (const auto& args : bad) {
    SimOptions o;
    std::string err;
    // Only args[0] is printed, since "--delay" and "--bogus" stand alone in their lists.
    EXPECT_FALSE(ParseSimOptions(args, &o, &err)) << args[0];
    // err is new for each case, so a message left by an earlier one cannot satisfy this.
    EXPECT_FALSE(err.empty());
  }
}

TEST(SimOptions, HelpDocumentsEveryOption) {
  const std::string help = SimHelpText();
  // The list is kept by hand, so a new option is checked only once it is added here. It also holds
  // a typed command and the state file's name, which the help must mention as well.
  for (const char* opt : {"--firmware", "--boot-loader", "--full-speed", "--root", "--port", "--log",
                          "--set", "--date", "--upgrade-to", "--silent", "--delay", "--short",
                          "--long", "--garble", "--silent-after", "--disappear-at", "--refuse",
                          "--resend-at", "--silent-at", "--bad-checksum-at", "--gap", "--block-gap",
                          "--restart", "--reply-latency", "--silent-only", "--garble-only", "--listen",
                          "--allow-remote", "--mains-fail-at", "--mains-return-at", "--critical-at",
                          "--critical-end-at", "--disappear-at-block", "silent on", "--factory-reset",
                          "--write-image", "ups-sim.state"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace mg::sim
