// The hand-over of the port between the monitoring service and the main
// window, against a fake service manager on virtual time.
#include "monitoring/service_handover.h"

#include <gtest/gtest.h>

#include "platform/fake/memory_registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "tests/protocol/protocol_fixture.h"

namespace mg::test {
namespace {

// Checks both halves of the port hand-over by the requests that reach the fake manager, the text
// in the status panel and the virtual time spent waiting. Mode 0 stops a running or paused service
// and sets serviceWasRunning; mode 1 acts only on that flag, starts the service, leaves the port
// closed and clears the flag. The flag therefore carries state from one call to the next, and
// several tests depend on their calls running in that order. Waits move the pump's clock, so
// durations are compared as plain numbers.
const std::string kUnit(kDefaultServiceUnit);

class ServiceHandoverTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    std::string table;
    for (int id : {1109, 1110, 1111, 1112, 2500, 2501}) table += std::to_string(id) + " = " + S(id) + "\n";
    strings.SetFile("/prog/lang/english.lang", table);
    services.SetState(std::string(kServiceRunning));
  }
  std::string StatusText() const { return Panel(kPanelStatusText); }
  int Count(const std::string& prefix) const {
    int n = 0;
    // A match counts only at the beginning of a call, so "start" leaves out the "status testhost
    // ..." queries.
    for (const std::string& c : services.calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  // Virtual milliseconds a call of the hand-over takes.
  std::int64_t Timed(int mode) {
    const std::int64_t start = pump.NowMs();
    ServiceHandover(ctx, mode);
    return pump.NowMs() - start;
  }
};

TEST_F(ServiceHandoverTest, StopsARunningServiceOnLoadAndStartsItAgainOnClose) {
  const std::int64_t stopMs = Timed(0);
  EXPECT_TRUE(ctx.monitor.serviceWasRunning);
  EXPECT_EQ(services.Status("", kUnit), kServiceStopped);
  EXPECT_EQ(StatusText(), S(1110));
  EXPECT_EQ(services.calls.at(1), "stop testhost " + kUnit);
  // The stop settles after 1200 ms: three polls of 500 ms.
  EXPECT_EQ(stopMs, 1500);
  EXPECT_EQ(main.MousePointer(), kPointerDefault);

  StartSim();
  ASSERT_TRUE(ConnectUps(ctx, false));
  const std::int64_t startMs = Timed(1);
  EXPECT_FALSE(ctx.monitor.serviceWasRunning);
  EXPECT_FALSE(link.IsOpen()) << "the service needs the port";
  EXPECT_EQ(services.Status("", kUnit), kServiceRunning);
  EXPECT_EQ(StatusText(), S(1112));
  // A start is noticed only at a poll, so the wait may overrun the delay, but by less than two
  // poll intervals.
  EXPECT_GE(startMs, services.startDelayMs);
  EXPECT_LT(startMs, services.startDelayMs + 2 * kServiceStartPollMs);
  // Closed again with the flag clear: nothing more is asked.
  const std::size_t calls = services.calls.size();
  ServiceHandover(ctx, 1);
  EXPECT_EQ(services.calls.size(), calls);
}

TEST_F(ServiceHandoverTest, ServicesThatAreNotRunningAreLeftAlone) {
  for (const char* state : {"", "Stopped", "Pause Pending", "Coninue Pending"}) {
    SCOPED_TRACE(state);
    services.SetState(state);
    services.calls.clear();
    // A marker text: if it is still there after the call, the hand-over wrote nothing to the
    // panel.
    main.stbStatusBar.SetPanelText(kPanelStatusText, "before");
    EXPECT_EQ(Timed(0), 0);
    EXPECT_FALSE(ctx.monitor.serviceWasRunning);
    EXPECT_EQ(Count("stop"), 0);
    EXPECT_EQ(StatusText(), "before");
    // The flag stayed clear, so closing does not start a service that the program did not stop.
    ServiceHandover(ctx, 1);
    EXPECT_EQ(Count("start"), 0);
  }
}

TEST_F(ServiceHandoverTest, APausedServiceIsStoppedAndLaterStartedNotResumed) {
  services.SetState(std::string(kServicePaused));
  ServiceHandover(ctx, 0);
  EXPECT_TRUE(ctx.monitor.serviceWasRunning);
  ServiceHandover(ctx, 1);
  EXPECT_EQ(Count("stop"), 1);
  EXPECT_EQ(Count("start"), 1);
  EXPECT_EQ(services.Status("", kUnit), kServiceRunning);
}

TEST_F(ServiceHandoverTest, EveryWaitIsBounded) {
  // A service that never stops: twenty polls of 500 ms, then the window goes on.
  services.stopHangs = true;
  EXPECT_EQ(Timed(0), kServiceStopPolls * kServiceStopPollMs);
  EXPECT_TRUE(ctx.monitor.serviceWasRunning);
  EXPECT_EQ(StatusText(), S(1110));

  // Found stopping, and it never ends: the same bound.
  services.SetState(std::string(kServiceStopPending));
  EXPECT_EQ(Timed(0), kServiceStopPolls * kServiceStopPollMs);
  EXPECT_TRUE(ctx.monitor.serviceWasRunning);

  // A start that never completes.
  services.SetState(std::string(kServiceStopped));
  services.startHangs = true;
  // The flag left set by the stops above is what makes this call start anything at all.
  const std::int64_t startMs = Timed(1);
  EXPECT_GE(startMs, kServiceStartWaitMs);
  EXPECT_LT(startMs, kServiceStartWaitMs + 2 * kServiceStartPollMs);
  EXPECT_EQ(StatusText(), S(1112));
  // Cleared even though the start never completed, so a second close would not wait again.
  EXPECT_FALSE(ctx.monitor.serviceWasRunning);
}

TEST_F(ServiceHandoverTest, TheStopHalfStopsWaitingWhenTheProgramEnds) {
  services.stopHangs = true;
  // Queued before the call, so it runs only once the stop half pumps events while waiting. The
  // wait then ends within one 500 ms poll instead of lasting all twenty.
  pump.Post([this] { ctx.ending = true; });
  EXPECT_LE(Timed(0), kServiceStopPollMs);
}

TEST_F(ServiceHandoverTest, RefusedRequestsAreShownWithTheManagersReason) {
  services.refusal = "Access denied";
  EXPECT_EQ(Timed(0), 0) << "no polling for a stop that was refused";
  EXPECT_TRUE(ctx.monitor.serviceWasRunning) << "the program still ends with OK or Cancel";
  EXPECT_EQ(StatusText(), S(2500) + " Access denied");

  EXPECT_EQ(Timed(1), 0);
  // Reached only because the refused stop left the flag set; this refusal also ends the call
  // without a wait, and the flag is cleared.
  EXPECT_EQ(StatusText(), S(2501) + " Access denied");
  EXPECT_FALSE(ctx.monitor.serviceWasRunning);
}

TEST_F(ServiceHandoverTest, ClosingTheMainWindowGivesTheServiceItsPortBack) {
  services.SetState(std::string(kServiceStopped));
  // Sets by hand what a stop on load leaves behind; without it, closing would start nothing.
  ctx.monitor.serviceWasRunning = true;
  StartSim();
  ASSERT_TRUE(ConnectUps(ctx, false));
  (void)main.QueryUnload(kUnloadFormCode);
  EXPECT_EQ(Count("start"), 1);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(services.Status("", kUnit), kServiceRunning);
}

TEST_F(ServiceHandoverTest, OnlyTheNtFamilyHandsOver) {
  system.platformType = 0;
  ServiceHandover(ctx, 0);
  EXPECT_FALSE(ctx.monitor.serviceWasRunning);
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(ServiceHandoverTest, TheUnitNameIsASetting) {
  MemoryRegistry store;
  ctx.registry = &store;
  EXPECT_EQ(ServiceUnitName(ctx, "UPS"), kUnit);
  SaveRegistryValue(store, kHkeyLocalMachine, kConfigurationKey, kServiceUnitValue, kRegSz,
                    StoreValue{std::string("ups-watch.service")});
  services.service = "ups-watch.service";
  ServiceHandover(ctx, 0);
  EXPECT_TRUE(ctx.monitor.serviceWasRunning);
  EXPECT_EQ(services.calls.front(), "status testhost ups-watch.service");
  // A name other than "UPS" comes back as given, even with a unit name stored.
  EXPECT_EQ(ServiceUnitName(ctx, "other.service"), "other.service");
  // The store is local and dies before TearDown, so the context must not keep pointing at it.
  ctx.registry = nullptr;
}

}  // namespace
}  // namespace mg::test
