// The primary's duty before shutting its own host down, on virtual time:
// FSD for everyone, then a bounded wait for the logged-in secondaries.
#include <gtest/gtest.h>

#include "net/nut_service.h"
#include "platform/fake/virtual_pump.h"
#include "shell/app_context.h"

namespace mg::nut {
namespace {

// Runs AnnounceShutdownAndWait against an engine called directly, without sockets. The pump
// supplies the time, so its NowMs tells how long the wait lasted. Timers started before the call
// play the secondaries or the ending program while it waits. The result is true when no secondary
// is left logged in and false when the wait was given up.
class ShutdownWaitTest : public ::testing::Test {
 protected:
  ShutdownWaitTest() : engine_(Options(), status_) {
    status_.Update([](UpsStatus& s) { s.stale = false; s.onBattery = true; s.lowBattery = true; });
    ctx_.pump = &pump_;
  }
  static EngineOptions Options() {
    EngineOptions o;
    o.users = {{"mon", "pass", Right::kSecondary}};
    return o;
  }
  int LoggedInSecondary() {
    const int id = engine_.Open("192.0.2.9");
    for (auto l : {"USERNAME mon", "PASSWORD pass", "LOGIN mainsguard"}) engine_.Handle(id, l);
    return id;
  }
  std::string StatusSeenBy(int id) { return engine_.Handle(id, "GET VAR mainsguard ups.status").text; }

  VirtualPump pump_;
  AppContext ctx_;
  // Must stay declared before engine_, whose constructor takes it.
  SharedUpsStatus status_;
  Engine engine_;
};

TEST_F(ShutdownWaitTest, WithoutSecondariesThereIsNoWait) {
  EXPECT_TRUE(AnnounceShutdownAndWait(ctx_, engine_, 15000));
  EXPECT_EQ(pump_.NowMs(), 0);
  EXPECT_TRUE(engine_.ForcedShutdown());
}

TEST_F(ShutdownWaitTest, WaitsUntilTheLastSecondaryHasLoggedOut) {
  const int a = LoggedInSecondary();
  const int b = LoggedInSecondary();
  // Each secondary sees FSD at its next poll, logs out and goes away.
  std::vector<int> pending{a, b};
  // The timer repeats: b logs out at 2000 ms and a at 4000 ms, which is where the lower bound
  // below comes from.
  pump_.StartTimer(2000, [&] {
    if (pending.empty()) return;
    const int id = pending.back();
    pending.pop_back();
    EXPECT_EQ(StatusSeenBy(id), "VAR mainsguard ups.status \"FSD OB LB\"\n");
    engine_.Handle(id, "LOGOUT");
    engine_.Close(id);
  });
  EXPECT_TRUE(AnnounceShutdownAndWait(ctx_, engine_, 15000));
  EXPECT_GE(pump_.NowMs(), 4000);
  EXPECT_LT(pump_.NowMs(), 4200) << "goes on promptly after the last logout";
}

TEST_F(ShutdownWaitTest, GivesUpAfterTheTimeoutOrWhenTheProgramEnds) {
  LoggedInSecondary();
  EXPECT_FALSE(AnnounceShutdownAndWait(ctx_, engine_, 15000));
  EXPECT_GE(pump_.NowMs(), 15000);
  EXPECT_LT(pump_.NowMs(), 15200);

  const std::int64_t start = pump_.NowMs();
  // The secondary from above is still logged in, so only this flag can end the second wait before
  // its 15000 ms.
  pump_.StartTimer(500, [&] { ctx_.ending = true; });
  EXPECT_FALSE(AnnounceShutdownAndWait(ctx_, engine_, 15000));
  EXPECT_LT(pump_.NowMs() - start, 1000);
}

TEST_F(ShutdownWaitTest, TheAttachedHookUsesTheServiceHostSyncTime) {
  ServiceOptions o;
  o.engine = Options();
  o.hostSyncMs = 3000;
  Service service(o);
  AttachNutServer(ctx_, service);
  // The service has an engine of its own, so the secondary must log in there and not on the
  // fixture's engine_.
  const int id = service.GetEngine().Open("192.0.2.3");
  for (auto l : {"USERNAME mon", "PASSWORD pass", "LOGIN mainsguard"}) service.GetEngine().Handle(id, l);
  CallHook(ctx_.hooks.announceShutdownToSecondaries, "announceShutdownToSecondaries");
  EXPECT_TRUE(service.GetEngine().ForcedShutdown());
  // The hook takes no timeout; the 3000 ms can come only from hostSyncMs.
  EXPECT_GE(pump_.NowMs(), 3000);
  EXPECT_LT(pump_.NowMs(), 3200);
}

}  // namespace
}  // namespace mg::nut
