// The signal watch: SIGTERM and SIGINT arrive through the pipe (one count
// each), reach a pump's loop on its own thread, and leave the default
// actions behind when the watch goes.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <thread>
#include <vector>

#include "platform/linux/event_loop_pump.h"
#include "platform/linux/termination_signals.h"

namespace mg {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

bool DefaultAction(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

TEST(TerminationSignalsTest, EachSignalIsCountedOnThePipeAndTheDefaultsComeBack) {
  {
    TerminationSignals signals;
    ASSERT_GE(signals.ReadFd(), 0);
    EXPECT_FALSE(Readable(signals.ReadFd()));
    EXPECT_EQ(signals.Take(), 0);
    raise(SIGTERM);
    raise(SIGINT);
    raise(SIGTERM);
    EXPECT_TRUE(Readable(signals.ReadFd()));
    EXPECT_EQ(signals.Take(), 3);
    EXPECT_FALSE(Readable(signals.ReadFd()));
    EXPECT_EQ(signals.Take(), 0);
  }
  EXPECT_TRUE(DefaultAction(SIGTERM));
  EXPECT_TRUE(DefaultAction(SIGINT));
  // A second watch after the first works the same (nothing left behind).
  TerminationSignals again;
  raise(SIGINT);
  EXPECT_EQ(again.Take(), 1);
}

TEST(TerminationSignalsTest, PumpWatchRunsTheCallbackOnThePumpThreadOncePerSignal) {
  EventLoopPump pump;
  std::vector<std::thread::id> calls;
  {
    PumpSignalWatch watch(pump, [&] {
      calls.push_back(std::this_thread::get_id());
      if (calls.size() == 2) pump.Quit(0);
    });
    // Only reached when a signal is lost; a pass never waits for it.
    pump.StartTimer(10000, [&] { pump.Quit(1); });
    raise(SIGTERM);
    raise(SIGINT);
    EXPECT_EQ(pump.Run(), 0);
  }
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& id : calls) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(DefaultAction(SIGTERM));
  EXPECT_TRUE(DefaultAction(SIGINT));
}

}  // namespace
}  // namespace mg
