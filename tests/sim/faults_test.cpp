// Faults on demand, each as the program would meet it: fewer or more bytes
// than its reply kind, nothing in time, a value that does not change.
#include <gtest/gtest.h>

#include "sim/lib/ups_replies.h"
#include "sim_fixture.h"

namespace mg::sim::test {
namespace {

using K = ReplyFault::Kind;

struct FaultCase {
  const char* name;
  ReplyFault fault;
  const char* command;
  // For a shortened or lengthened reply this stays the normal length, so the table compares what
  // was waited for with what really came.
  int expected;          // the reply kind's byte count
  bool inTime;           // does WaitForReply(expected, 5000) succeed?
  int totalBytes;        // everything that arrives in the end
};

class ReplyFaults : public ::testing::TestWithParam<FaultCase> {};

// Wait leaves the bytes in the input, so Drain counts the whole reply. "Long" has its 26 bytes in
// time and 30 in the end; "Short" gets 42 - 3 = 39 and never reaches 42. A reply delayed by 6000
// ms misses the 5000 ms limit but still arrives complete during the drain.
TEST_P(ReplyFaults, SpoilTheReplyAsAsked) {
  const FaultCase& c = GetParam();
  UpsConfig cfg;
  cfg.replyFaults = {c.fault};
  Line line(cfg);
  line.Send(c.command);
  EXPECT_EQ(line.Wait(c.expected, 5000), c.inTime);
  EXPECT_EQ(static_cast<int>(line.Drain(10000).size()), c.totalBytes);
  // Other commands are not touched by a fault aimed at one command.
  if (!c.fault.match.empty()) {
    EXPECT_EQ(line.Exchange("@swrd", 39).size(), 39u);
  }
}

// The lambda turns each case's name into part of the test name, so the names must be unique and
// free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sim, ReplyFaults,
    ::testing::Values(
        FaultCase{"Silent", {K::Silent, "", 0, -1}, "#READ", 116, false, 0},
        FaultCase{"DelayPastTheLimit", {K::Delay, "#READ", 6000, -1}, "#READ", 116, false, 116},
        FaultCase{"DelayWithinTheLimit", {K::Delay, "#READ", 3000, -1}, "#READ", 116, true, 116},
        FaultCase{"Short", {K::Short, "#BCR?", 3, -1}, "#BCR?", 42, false, 39},
        FaultCase{"Long", {K::Long, "#TWL", 4, -1}, "#TWL=060", 26, true, 30},
        FaultCase{"ShortProbeLosesItsSecondPart", {K::Short, "@#", 8, -1}, "@#", 2, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, GarbledReplyHasItsLengthButNoField) {
  UpsConfig cfg;
  cfg.replyFaults = {{K::Garble, "#READ", 0, 1}};  // once
  Line line(cfg);
  const std::string bad = line.Exchange("#READ", 116);
  // The length is right, so counting bytes alone cannot detect this fault; only the missing field
  // shows it.
  ASSERT_EQ(bad.size(), 116u);
  EXPECT_FALSE(Contains(bad, "TWL"));
  EXPECT_EQ(Field(line.Exchange("#READ", 116), "TWL", 5), 10) << "the second read is clean";
}

TEST(Faults, SilentAfterCommandN) {
  UpsConfig cfg;
  // The first two commands are answered in full, and from the third on nothing comes back, not
  // even to the probe.
  cfg.silentAfter = 2;
  Line line(cfg);
  EXPECT_EQ(line.Exchange("#TWL=060", 26).size(), 26u);
  EXPECT_EQ(line.Exchange("#SDT=0300", 26).size(), 26u);
  EXPECT_EQ(line.Exchange("#POT=120", 26), "");
  EXPECT_EQ(line.Exchange("@#", 2, 100), "");
  EXPECT_EQ(line.ups->Device().Value("SDT"), 300);
  EXPECT_EQ(line.ups->Device().Value("POT"), 120) << "a silent UPS does not act on it either";
}

TEST(Faults, RefusedParameterIsAnsweredButKeepsItsValue) {
  UpsConfig cfg;
  cfg.refused = {"TWL"};
  Line line(cfg);
  EXPECT_EQ(line.Exchange("#TWL=060", 26).size(), 26u);
  EXPECT_EQ(line.Exchange("#SDT=0600", 26).size(), 26u);
  const std::string read = line.Exchange("#READ", 116);
  // The reply had its full length, so only reading back reveals that TWL is still 10. SDT does
  // change to 600: the refusal applies to the named parameter alone.
  EXPECT_EQ(Field(read, "TWL", 5), 10);
  EXPECT_EQ(Field(read, "SDT", 5), 600);
  EXPECT_TRUE(Contains(line.ups->Log().Entries().front().note, "refused"));
}

TEST(Faults, DisappearsMidExchange) {
  UpsConfig cfg;
  // The second command is the one cut off: 5 of its 26 reply bytes arrive, so the wait for 26
  // fails. Later commands get nothing and are logged as ignored.
  cfg.disappearAt = 2;
  cfg.disappearKeepBytes = 5;
  Line line(cfg);
  EXPECT_EQ(line.Exchange("#TWL=060", 26).size(), 26u);
  line.Send("#SDT=0600");
  EXPECT_FALSE(line.Wait(26, 5000));
  EXPECT_EQ(line.link.ReadAll().size(), 5u);
  EXPECT_EQ(line.Exchange("@#", 2, 1000), "");
  EXPECT_TRUE(line.ups->Device().Gone());
  const auto ignored = line.ups->Log().OfKind(LogEntry::Kind::Ignored);
  ASSERT_FALSE(ignored.empty());
  EXPECT_TRUE(Contains(ignored.back().note, "gone"));
}

}  // namespace
}  // namespace mg::sim::test
