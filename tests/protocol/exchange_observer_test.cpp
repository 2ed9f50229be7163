// The observer of exchanges (AppContext::exchanges): told once for each
// reply that came complete in time, with the wait it took, and never for a
// wait that ran out.
#include <vector>

#include "tests/protocol/protocol_fixture.h"

namespace mg::test {
namespace {

struct Told : ExchangeObserver {
  std::vector<std::int64_t> ms;
  void ReplyComplete(std::int64_t waited) override { ms.push_back(waited); }
};

class ExchangeObserverTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ctx.exchanges = &told;
  }
  Told told;
};

TEST_F(ExchangeObserverTest, IsToldTheWaitOfEachCompleteReplyOnly) {
  ASSERT_TRUE(link.Open("COM1").ok());
  int timer = pump.StartTimer(40, [&] {
    link.DeviceSend("@#");
    pump.StopTimer(timer);
  });
  ASSERT_TRUE(WaitForReply(ctx, TwoByteReply, 100));
  EXPECT_EQ(told.ms, std::vector<std::int64_t>{45});  // seen at the end of the pass it came in
  link.DiscardInput();
  EXPECT_FALSE(WaitForReply(ctx, TwoByteReply, 100));  // nothing came
  link.DeviceSend("@");
  EXPECT_FALSE(WaitForReply(ctx, TwoByteReply, 100));  // too little came
  EXPECT_EQ(told.ms.size(), 1u);
}

TEST_F(ExchangeObserverTest, AnExchangeWithTheSimulatedUpsIsToldOnce) {
  StartSim();
  if (!link.IsOpen()) {
    ASSERT_TRUE(link.Open("COM1").ok());
  }
  main.txtFirmware_Version.SetText("USV 02.07");
  ASSERT_TRUE(SendUpsCommand(ctx, kCmdIdentity, true));
  ASSERT_EQ(told.ms.size(), 1u);
  // The 39 bytes of the reply take about 20 ms on the line at 19200 baud.
  EXPECT_GT(told.ms[0], 0);
  EXPECT_LT(told.ms[0], 1000);
}

}  // namespace
}  // namespace mg::test
