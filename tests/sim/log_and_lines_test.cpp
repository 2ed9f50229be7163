// The command log (exact bytes, order, per-character timing), bad input, and
// the CTS/CD lines.
#include <gtest/gtest.h>

#include <random>

#include "sim_fixture.h"

namespace mg::sim::test {
namespace {

TEST(Log, RecordsBytesOrderAndThePauseBetweenCharacters) {
  Line line;
  line.Exchange("#TWL=060", 26);
  line.Send("#LCS=0.80", true, /*pace=*/false);
  line.Wait(26, 5000);
  ASSERT_EQ(line.ups->Log().Commands(), (std::vector<std::string>{"#TWL=060", "#LCS=0.80"}));
  const LogEntry& paced = line.ups->Log().Entries()[0];
  ASSERT_EQ(paced.charUs.size(), 9u) << "8 characters and the CR";
  // 30 ms after each character plus its line time; the CR follows at once.
  EXPECT_GE(paced.MinGapUs(), 520);
  for (size_t i = 1; i < 9; ++i) EXPECT_GE(paced.charUs[i] - paced.charUs[i - 1], 30000) << i;
  const LogEntry& unpaced = line.ups->Log().Entries()[1];
  EXPECT_LT(unpaced.MaxGapUs(), 1000);
  EXPECT_GT(unpaced.StartUs(), paced.EndUs());
}

TEST(BadInput, JunkIsAnsweredLikeAnUnknownCommandAndLogged) {
  Line line;
  const std::string junk("\x00\xff\x80z", 4);
  const std::string reply = line.Exchange(junk, 10);
  EXPECT_TRUE(Contains(reply, "err02"));
  const LogEntry& e = line.ups->Log().Entries().back();
  EXPECT_EQ(e.bytes, junk) << "NUL and high bytes kept as they came";
  EXPECT_TRUE(Contains(e.note, "unknown"));
  EXPECT_TRUE(Contains(CommandLog::Describe(e), "\\x00\\xFF\\x80z"));

  // A bare CR gets nothing and is noted as ignored.
  EXPECT_EQ(line.Exchange("", 1, 500), "");
  EXPECT_TRUE(Contains(line.ups->Log().Entries().back().note, "empty line"));
}

TEST(BadInput, OverlongCommandIsCutAndAnsweredOnce) {
  Line line;
  const std::string longCmd = "#TWL=" + std::string(500, '0') + "60";
  line.Send(longCmd, true, false);
  EXPECT_TRUE(line.Wait(10, 5000));
  EXPECT_TRUE(Contains(line.link.ReadAll(), "err02"));
  EXPECT_EQ(line.Drain(1000).size(), 0u) << "one answer only";
  const LogEntry& e = line.ups->Log().Entries().back();
  EXPECT_EQ(e.bytes.size(), UpsSimulator::kMaxCommandBytes);
  EXPECT_TRUE(Contains(e.note, "too long"));
  EXPECT_EQ(line.ups->Device().Value("TWL"), 10);
}

// A flood of random bytes straight into the model: no crash, bounded
// queues and log, and the device still answers afterwards.
TEST(BadInput, FloodKeepsMemoryBoundedAndTheDeviceWorking) {
  UpsSimulator ups;
  std::mt19937 rng(7);
  std::int64_t t = 0;
  for (int i = 0; i < 300000; ++i) {
    ups.Receive(static_cast<unsigned char>(rng() % 256), t += 1);
    if (i % 1000 == 0) ups.FlushIgnored();
  }
  ups.FlushIgnored();
  EXPECT_LE(ups.Log().Entries().size(), CommandLog::kMaxEntries);
  for (const LogEntry& e : ups.Log().Entries()) EXPECT_LE(e.bytes.size(), 152u);
  ups.TakeDue(INT64_MAX);
  for (char c : std::string("\r@swrd\r")) ups.Receive(static_cast<unsigned char>(c), t += 1000);
  t += 10'000'000;
  std::string out = ups.TakeDue(t);
  EXPECT_TRUE(Contains(out, "V:02.07")) << out;
}

TEST(Lines, ChangesRaiseTheCommEventNowOrWhenScheduled) {
  UpsConfig cfg;
  cfg.cd = false;  // starts in the critical state
  Line line(cfg);
  line.pump.ProcessEvents();  // the start-up state's own event
  EXPECT_FALSE(line.link.CdHigh());
  std::vector<std::pair<std::int64_t, CommEvent>> events;
  line.link.SetCommEventHandler([&](CommEvent e) { events.push_back({line.pump.NowMs(), e}); });
  line.ups->SetCts(false);
  line.ups->ScheduleLine(1500, SimulatedUps::Line::Cd, true);
  line.pump.RunFor(2000);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].second, CommEvent::CtsChange);
  EXPECT_EQ(events[0].first, 0);
  EXPECT_EQ(events[1].second, CommEvent::CdChange);
  EXPECT_EQ(events[1].first, 1500);
  EXPECT_FALSE(line.link.CtsHigh());
  EXPECT_TRUE(line.link.CdHigh());
}

TEST(Pacing, RepliesComeAtLinePaceUnlessFullSpeed) {
  for (bool full : {false, true}) {
    UpsConfig cfg;
    cfg.fullSpeed = full;
    Line line(cfg);
    line.Send("#READ");
    const std::int64_t sentMs = line.pump.NowMs();
    line.pump.RunUntil([&] { return line.link.InputCount() >= 116; }, 1000);
    const std::int64_t tookMs = line.pump.NowMs() - sentMs;
    // 116 bytes at 19200 baud take about 60 ms.
    if (full) {
      EXPECT_LE(tookMs, 5);
    } else {
      EXPECT_GE(tookMs, 60);
    }
  }
}

}  // namespace
}  // namespace mg::sim::test
