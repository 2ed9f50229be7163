// The line watch of the real serial port: a pty has no modem lines and gets
// no watch at all, and the watcher's thread is woken out of a blocking call
// for its end by a signal to that thread alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/fake/virtual_pump.h"
#include "platform/linux/serial_io.h"
#include "platform/linux/serial_posix.h"
#include "platform/serial_pty_fixture.h"

namespace mg {
namespace {

using LineWatchPty = testing::PtyRoot;

TEST_F(LineWatchPty, PortWithoutModemLinesIsWatchedByNothing) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  EXPECT_EQ(link.LineWatchMode(), LineWatch::kEvents);  // closed: judged by the levels
  ASSERT_TRUE(link.Open("COM1").ok());
  EXPECT_EQ(link.LineWatchMode(), LineWatch::kNone);
  int events = 0;
  link.SetCommEventHandler([&](CommEvent) { ++events; });
  WriteMaster("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  pump.ProcessEvents();
  EXPECT_EQ(events, 0);
  link.Close();
  EXPECT_EQ(link.LineWatchMode(), LineWatch::kEvents);
}

TEST(InterruptibleThread, StopWakesABodyBlockedInASystemCall) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::atomic<int> interrupted{0};
  std::atomic<bool> blocked{false};
  {
    InterruptibleThread t;
    t.Start([&](const std::atomic<bool>& stop) {
      char c;
      // Blocks again after each stray wake, as the line watcher does.
      while (!stop.load()) {
        blocked = true;
        if (read(fds[0], &c, 1) < 0 && errno == EINTR) ++interrupted;
      }
    });
    while (!blocked.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = std::chrono::steady_clock::now();
    t.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_FALSE(t.Running());
  }
  EXPECT_GE(interrupted.load(), 1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace mg
