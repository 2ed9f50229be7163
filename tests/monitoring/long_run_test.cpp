// A day of monitoring in virtual time: mains failures every two hours with
// their notices, a short critical dip that comes back before the alarm
// acts, and the battery poll all along. The program's memory and its
// timers are the same at the end of the day as after its first outage.
#include <malloc.h>

#include "monitoring/notification_timers.h"
#include "monitoring_fixture.h"

namespace mg::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

class LongRun : public MonitoringTest {
 protected:
  // Two hours: 20 minutes on battery (a notice at 5 s, then one a minute),
  // a 30-second critical dip inside it, then mains back. The person at the
  // desk closes every message window at the end of the outage.
  void TwoHours() {
    ups->SetCts(false);
    pump.RunFor(10 * 60 * 1000);
    ups->SetCd(false);
    pump.RunFor(30 * 1000);
    ups->SetCd(true);
    pump.RunFor(10 * 60 * 1000 - 30 * 1000);
    ups->SetCts(true);
    pump.RunFor(0);
    for (auto& w : main.mMessageWindows)
      if (w) static_cast<frmMsg&>(*w).Unload();
    notices += messages.size();
    messages.clear();
    // What the fakes and the simulator record of the day is the test's
    // memory, not the program's.
    ups->Log().Clear();
    front.notifications.posted.clear();
    front.notifications.kinds.clear();
    front.tray.calls.clear();
    front.dialogs.boxes.clear();
    pump.RunFor(100 * 60 * 1000);
  }
  static std::size_t HeapInUse() { return mallinfo2().uordblks; }

  std::size_t notices = 0;
};

TEST_F(LongRun, ADayOfOutagesKeepsMemoryAndTimersFlat) {
  ConnectToSim();
  // The alarm would act after 10 minutes of critical state; the dip is 30 s.
  ctx.settings.MonitorSettings.CriticalAlarmTime = 10;
  TwoHours();  // the first outage sizes every list and cache
  const std::size_t heapBefore = HeapInUse();
  const std::size_t timersBefore = pump.ActiveTimerCount();
  const std::size_t windowsBefore = main.mMessageWindows.size();
  for (int i = 0; i < 11; ++i) TwoHours();

  EXPECT_GT(notices, 200u) << "the day had its notices";
  EXPECT_TRUE(shutdown.calls.empty()) << "no dip lasted long enough to shut down";
  EXPECT_EQ(pump.ActiveTimerCount(), timersBefore);
  EXPECT_EQ(main.mMessageWindows.size(), windowsBefore) << "closed windows' slots are reused";
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  const std::size_t heapAfter = HeapInUse();
  // A few kilobytes of slack for allocator bookkeeping; a notice that kept
  // its window would add a few hundred of them.
  EXPECT_LT(heapAfter, heapBefore + 16 * 1024) << heapBefore << " -> " << heapAfter;
}

}  // namespace
}  // namespace mg::test
