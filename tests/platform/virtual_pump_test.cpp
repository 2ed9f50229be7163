#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace mg {
namespace {

TEST(VirtualPump, TimersFireOnVirtualTimeAndDoNotReenterThemselves) {
  VirtualPump pump;
  int ticks = 0, nested = 0;
  int id = pump.StartTimer(1000, [&] {
    ++ticks;
    pump.Sleep(1500);       // a long handler
    pump.ProcessEvents();   // that pumps: its own timer must not re-enter
    ++nested;
  });
  pump.RunFor(640LL * 60000);
  EXPECT_EQ(ticks, nested);
  EXPECT_GT(ticks, 10);
  pump.StopTimer(id);
  EXPECT_FALSE(pump.TimerActive(id));
}

// A handler that runs past its next tick gets no catch-up tick: the next
// one comes a full interval after the handler ended (as on the Qt pump).
TEST(VirtualPump, LongHandlerGetsNoCatchUpTick) {
  VirtualPump pump;
  std::vector<std::int64_t> at;
  pump.StartTimer(1000, [&] {
    at.push_back(pump.NowMs());
    if (at.size() == 1) pump.Sleep(2500);
  });
  pump.RunFor(6000);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], 1000);
  EXPECT_EQ(at[1], 4500);  // not at once at 3500, when the handler ended
  EXPECT_EQ(at[2], 5500);
}

// DTR is a wish the link keeps: switched off while the port is closed, it
// stays off at every later open, as a real port would otherwise raise it.
TEST(LoopbackSerial, DtrWishSurvivesReopen) {
  VirtualPump pump;
  LoopbackSerial link(pump);
  EXPECT_FALSE(link.Dtr());  // no port open: no line raised
  link.SetDtr(false);
  ASSERT_TRUE(link.Open("COM1").ok());
  EXPECT_FALSE(link.Dtr());
  link.Close();
  ASSERT_TRUE(link.Open("COM1").ok());
  EXPECT_FALSE(link.Dtr());
  link.SetDtr(true);
  EXPECT_TRUE(link.Dtr());
  link.Close();
  EXPECT_FALSE(link.Dtr());
}

TEST(LoopbackSerial, OutputDrainsAtLineRateAndBytesPassOneToOne) {
  VirtualPump pump;
  LoopbackSerial link(pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  std::string bytes("\x00\x80\xff\r", 4);
  link.Write(bytes);
  EXPECT_EQ(link.OutputCount(), 4);  // Write returns before the bytes leave
  pump.AdvanceClock(2);              // 4 bytes at 19200 baud take ~2.1 ms
  EXPECT_GT(link.OutputCount(), 0);
  pump.AdvanceClock(1);
  EXPECT_EQ(link.OutputCount(), 0);
  auto sent = link.TakeSent();
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sent[i].byte, static_cast<unsigned char>(bytes[i]));
  link.DeviceSend(bytes);
  EXPECT_EQ(link.ReadAll(), bytes);
}

TEST(LoopbackSerial, ClosedPortIsQuietAndBadPortGives8002) {
  VirtualPump pump;
  LoopbackSerial link(pump);
  EXPECT_EQ(link.InputCount(), 0);
  link.DiscardInput();
  EXPECT_EQ(link.Open("COM0").number, kSerialErrBadPort);
  EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace mg
