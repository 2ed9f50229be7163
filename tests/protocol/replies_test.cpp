// Reading replies: the keyword field rule, and the probe's verdict from the
// UPS's error answer to "@#".
#include "tests/protocol/protocol_fixture.h"

namespace mg::test {
namespace {

TEST(ReplyField, FindsTheValueByKeyword) {
  const struct {
    const char* name;
    std::string reply;
    const char* keyword;
    int width;
    std::int32_t expected;
  } cases[] = {
      {"three-letter keyword: value at p + 6", "  TWL = 00060 SDT = 00300\r\n", "TWL", 5, 60},
      {"later keyword", "  TWL = 00060 SDT = 00300\r\n", "SDT", 5, 300},
      {"letter case ignored", "  twl = 00120\r\n", "TWL", 5, 120},
      {"first occurrence counts", "TWL = 00001 TWL = 00002", "TWL", 5, 1},
      {"four-letter keyword: value at p + 7", "STAT = 02 CMIN = 045 CMAX = 100", "STAT", 2, 2},
      {"CMIN, width 3", "STAT = 02 CMIN = 045 CMAX = 100", "CMIN", 3, 45},
      {"CMAX at the very end", "STAT = 02 CMIN = 045 CMAX = 100", "CMAX", 3, 100},
      {"missing three-letter keyword: columns 6..10", "abcde12345zz", "RCL", 5, 12345},
      {"missing four-letter keyword: columns 7..9", "abcdef789zz", "CMIN", 3, 789},
      {"negative", "CTL = -0005", "CTL", 5, -5},
      {"blanks, tabs and line feeds inside are skipped", "TWL = 0 6\n0", "TWL", 5, 60},
      {"a carriage return ends the number", "TWL = 06\r00", "TWL", 5, 6},
      {"half to even, down", "LCS = 002.5", "LCS", 5, 2},
      {"half to even, up", "LCS = 003.5", "LCS", 5, 4},
      {"no number", "TWL = OFF  ", "TWL", 5, 0},
      {"field runs past the end", "TWL = 6", "TWL", 5, 6},
      {"field starts past the end", "xxTWL", "TWL", 5, 0},
      {"empty reply", "", "TWL", 5, 0},
      {"NUL and high bytes do not stop the search", std::string("\0\xE9 TWL = 00042", 14), "TWL", 5, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplyField(c.reply, c.keyword, c.width), c.expected);
  }
}

class Probe : public ProtocolTest {};

TEST_F(Probe, TheSimulatorIsToldApartByItsAnswer) {
  for (bool bootLoader : {false, true, false}) {
    SCOPED_TRACE(bootLoader ? "boot loader" : "normal");
    ups.reset();
    sim::UpsConfig config;
    config.bootLoader = bootLoader;
    StartSim(config);
    if (!link.IsOpen()) {
      ASSERT_TRUE(link.Open("COM1").ok());
    }
    // Its answer comes in two parts: CR LF, then the text. The second chance
    // catches the text.
    EXPECT_EQ(ProbeUps(ctx), bootLoader ? kProbeBootLoader : kProbeNormal);
    EXPECT_EQ(ctx.link.bootMode, bootLoader);
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"@#"});
    EXPECT_EQ(ctx.link.commandsInProgress, 0);
  }
}

// How the answer falls into the two reads depends on the gap between its
// CR LF and its text: the first read may take the CR LF alone, or part of
// the text as well. Whatever the split, the verdict comes as soon as the
// text is there, not after the second chance's full second.
TEST_F(Probe, AnswerSplitAcrossTheReadsIsRecognisedAtOnce) {
  for (int gapMs : {30, 8, 4, 3, 2, 1, 0}) {
    for (bool bootLoader : {false, true}) {
      SCOPED_TRACE("gap " + std::to_string(gapMs) + (bootLoader ? " ms, boot loader" : " ms, normal"));
      ups.reset();
      sim::UpsConfig config;
      config.bootLoader = bootLoader;
      config.answerGapMs = gapMs;
      StartSim(config);
      if (!link.IsOpen()) {
        ASSERT_TRUE(link.Open("COM1").ok());
      }
      const std::int64_t start = pump.NowMs();
      EXPECT_EQ(ProbeUps(ctx), bootLoader ? kProbeBootLoader : kProbeNormal);
      EXPECT_EQ(ctx.link.bootMode, bootLoader);
      // 60 ms for "@#", the reply latency, the gap and ten bytes at
      // 19200 baud, and a pass or two of the waits.
      EXPECT_LE(pump.NowMs() - start, 60 + 2 + gapMs + 6 + 15);
      // The whole answer, line end included, went with the probe: nothing
      // of it is left to run into the next command's reply.
      pump.RunFor(50);
      EXPECT_EQ(link.InputCount(), 0);
    }
  }
}

struct ProbeCase {
  const char* name;
  ScriptedDevice::Parts answer;
  std::int32_t expected;
  std::int64_t maxMs;  // the probe is over by then
};

TEST_F(Probe, ScriptedAnswers) {
  const ProbeCase cases[] = {
      {"err02 at once", {{2, "?err02\r\n"}}, kProbeNormal, 15},
      {"err000 at once", {{2, "err000\r\n"}}, kProbeBootLoader, 15},
      {"both texts: err000 wins", {{2, "err02 err000\r\n"}}, kProbeBootLoader, 15},
      {"capitals only", {{2, "?ERR02\r\n"}, {10, "ERR000\r\n"}}, kProbeNoAnswer, 20},
      {"silence: no second chance", {}, kProbeNoAnswer, 105},
      {"one byte only", {{2, "e"}}, kProbeNoAnswer, 105},
      {"second chance", {{2, "\r\n"}, {500, "?err02\r\n"}}, kProbeNormal, 510},
      {"second chance, boot loader", {{2, "\r\n"}, {30, "err000\r\n"}}, kProbeBootLoader, 40},
      {"text split across the reads", {{2, "\r\ner"}, {30, "r000\r\nxx"}}, kProbeBootLoader, 40},
      {"text in three parts", {{2, "\r\n"}, {30, "?er"}, {60, "r02\r\n"}}, kProbeNormal, 70},
      {"line end after the text comes later", {{2, "\r\n?err02"}, {10, "\r\n"}}, kProbeNormal, 20},
      {"no line end: the text is enough", {{2, "\r\n"}, {30, "err02"}}, kProbeNormal, 60},
      {"8 bytes without the text end the wait", {{2, "\r\n"}, {30, "?ERR02\r\n"}}, kProbeNoAnswer, 40},
      {"err00 is not yet an answer", {{2, "\r\n"}, {30, "err00"}}, kProbeNoAnswer, 1015},
      {"second part too late", {{2, "\r\n"}, {1200, "?err02\r\n"}}, kProbeNoAnswer, 1015},
  };
  ASSERT_TRUE(link.Open("COM1").ok());
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.reset();
    ScriptedDevice& dev = StartScripted();
    dev.answers["@#"] = c.answer;
    ctx.link.bootMode = c.expected != kProbeBootLoader;  // the probe resets it
    const std::int64_t start = pump.NowMs();
    EXPECT_EQ(ProbeUps(ctx), c.expected);
    EXPECT_EQ(ctx.link.bootMode, c.expected == kProbeBootLoader);
    EXPECT_LE(pump.NowMs() - start, c.maxMs + 60);  // + the 60 ms of "@#" CR
    EXPECT_EQ(dev.received, std::vector<std::string>{"@#"});
    pump.RunFor(1500);  // let late parts land before the next case discards them
  }
}

TEST_F(Probe, ReadReplyTextTakesEverythingWaitingAsItIs) {
  ASSERT_TRUE(link.Open("COM1").ok());
  EXPECT_EQ(ReadReplyText(ctx), "");
  const std::string bytes("a\0\xFF\r\n", 5);
  link.DeviceSend(bytes);
  EXPECT_EQ(ReadReplyText(ctx), bytes);
  EXPECT_EQ(link.InputCount(), 0);
  link.Close();
  EXPECT_EQ(ReadReplyText(ctx), "");
}

}  // namespace
}  // namespace mg::test
