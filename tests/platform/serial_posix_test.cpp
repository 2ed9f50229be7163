/*
 * Drives a PosixSerialLink on the slave side of a pseudo-terminal while the test acts as the
 * attached device on the master side. The fixture links COM1 to that slave, so Open("COM1")
 * reaches it through the temporary root. Bytes cross the terminal asynchronously, so the tests
 * poll InputCount, OutputCount or the master through WaitFor and ReadMaster before comparing. Line
 * events take another path and reach the handler when the VirtualPump processes them. Further
 * cases cover refused opens, the device lock against a second link or process, and hang-up.
 */
#include "platform/linux/serial_posix.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/fake/virtual_pump.h"
#include "platform/serial_pty_fixture.h"

namespace mg {
namespace {

using SerialPty = testing::PtyRoot;

// The counter is an int because a char could not reach 256 and the loop would not end. The string
// includes NUL, CR, LF, XON and XOFF, which a terminal outside raw mode could change or swallow.
std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST_F(SerialPty, OpenAppliesRawLineSettingsWithoutFlowControl) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(link.PortName(), "COM1");

  termios tio{};
  // Line settings belong to the terminal and not to one descriptor, so the fixture's own slave_
  // shows what the link set through its separate open.
  ASSERT_EQ(tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B19200);
  EXPECT_EQ(cfgetispeed(&tio), B19200);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  // A pty has no modem lines: they read low, and DTR is ignored quietly.
  EXPECT_FALSE(link.CtsHigh());
  EXPECT_FALSE(link.CdHigh());
  link.SetDtr(false);
  link.Close();
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(SerialPty, EveryByteValuePassesBothWaysOneToOne) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  const std::string all = AllByteValues();

  link.Write(all);
  EXPECT_EQ(ReadMaster(all.size()), all);

  WriteMaster(all);
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() == 256; }));
  EXPECT_EQ(link.ReadAll(), all);
  EXPECT_EQ(link.InputCount(), 0);
  EXPECT_EQ(link.ReadAll(), "");
}

TEST_F(SerialPty, ADeviceThatNeverStopsSendingGivesBoundedReads) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  // A writer that keeps the driver's buffer full for as long as reads go on.
  std::atomic<bool> stop{false};
  // master_ is non-blocking, so a full buffer makes write return -1 and the thread naps for 100
  // microseconds. It therefore keeps coming back to stop, and the join below can finish.
  std::thread flood([&] {
    const std::string chunk(1024, 'x');
    while (!stop) {
      if (write(master_, chunk.data(), chunk.size()) < 0) usleep(100);
    }
  });
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() > 0; }));
  std::size_t total = 0;
  for (int i = 0; i < 50; ++i) {
    const std::string got = link.ReadAll();
    EXPECT_LE(got.size(), PosixSerialLink::kMaxReadBytes);
    total += got.size();
  }
  stop = true;
  flood.join();
  EXPECT_GT(total, 0u);
}

TEST_F(SerialPty, DiscardInputDropsWaitingBytesAndClosedPortIsQuiet) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  // Closed: every query answers 0 or empty and nothing fails.
  EXPECT_EQ(link.InputCount(), 0);
  EXPECT_EQ(link.OutputCount(), 0);
  EXPECT_EQ(link.ReadAll(), "");
  link.DiscardInput();
  link.DiscardOutput();
  link.Write("ignored");
  link.Close();

  ASSERT_TRUE(link.Open("COM1").ok());
  WriteMaster("stale reply");
  // "stale reply" is 11 bytes. Waiting for the last of them means none can arrive after the
  // discard and mix with "fresh".
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() == 11; }));
  link.DiscardInput();
  EXPECT_EQ(link.InputCount(), 0);
  WriteMaster("fresh");
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() == 5; }));
  EXPECT_EQ(link.ReadAll(), "fresh");
}

TEST_F(SerialPty, WriteReturnsAtOnceAndOutputCountFallsToZeroOnlyWhenAllLeft) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  // Far more than the pty holds while nobody reads the far end.
  std::string big;
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats: i = 36 gives
  // 252, i = 37 gives 259, cut to 3. Neighbours differ, so a swap shows.
  for (int i = 0; i < 300000; ++i) big.push_back(static_cast<char>(i * 7));
  link.Write(big);
  EXPECT_GT(link.OutputCount(), 0);

  std::string got;
  ASSERT_TRUE(WaitFor([&] {
    // ReadMaster(0) is satisfied after one pass, so it takes what is there without waiting.
    // Emptying the master makes room for the link to send more of its queue.
    got += ReadMaster(0);
    return got.size() == big.size() && link.OutputCount() == 0;
  }));
  EXPECT_TRUE(got == big) << "bytes lost or reordered on the way out";
}

TEST_F(SerialPty, DiscardOutputDropsTheUnsentRest) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  const std::string big(300000, 'x');
  link.Write(big);
  ASSERT_GT(link.OutputCount(), 0);
  link.DiscardOutput();
  EXPECT_EQ(link.OutputCount(), 0);
  link.Write("#\r");
  // What the pty had taken still arrives, then the new command; the rest
  // of the big write is gone.
  std::string got;
  ASSERT_TRUE(WaitFor([&] {
    got += ReadMaster(0);
    // The size check comes first because size() - 2 is unsigned and would wrap for fewer than two
    // bytes.
    return got.size() >= 2 && got.compare(got.size() - 2, 2, "#\r") == 0;
  })) << got.size() << " bytes";
  EXPECT_LT(got.size(), big.size());
  // The first byte that is not x must be the '#', right after whatever the terminal had accepted.
  // With 4096 bytes accepted, got holds 4098 and the index is 4096.
  EXPECT_EQ(got.find_first_not_of('x'), got.size() - 2);
}

// On a pty the drain cannot see what the far end has not read yet, so a
// command counts as sent once written; the next command's discard must not
// take its last bytes back (the simulator would then read two commands run
// together).
TEST_F(SerialPty, DiscardOutputKeepsWhatThePtyHasTaken) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  link.Write("@#\r");
  EXPECT_EQ(link.OutputCount(), 0);  // nothing for the drain to wait for
  link.DiscardOutput();
  link.Write("#READ\r");
  EXPECT_EQ(ReadMaster(9), "@#\r#READ\r");
}

TEST_F(SerialPty, OpenErrorsSayWhichPortAndWhy) {
  Link("COM2", root_ + "/nothing-here");
  std::ofstream(root_ + "/plain.txt") << "not a terminal";
  Link("COM3", root_ + "/plain.txt");
  Link("COM4", root_);
  struct Case {
    const char* port;
    int number;
    const char* text;  // part of the description, "" to skip
  } cases[] = {
      {"COM0", kSerialErrBadPort, ""},
      {"COM10", kSerialErrBadPort, ""},
      {"", kSerialErrBadPort, ""},
      {"com1", kSerialErrBadPort, ""},
      {"../COM1", kSerialErrBadPort, ""},
      {"COM2", kSerialErrBadPort, "nothing-here"},
      {"COM3", ENOTTY, ""},
      {"COM4", EISDIR, ""},
  };
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  for (const auto& c : cases) {
    SerialError e = link.Open(c.port);
    EXPECT_EQ(e.number, c.number) << c.port << ": " << e.description;
    EXPECT_FALSE(e.description.empty());
    EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
    // The other expected numbers are errno values, so the description must also carry the system's
    // text for them.
    if (c.number != kSerialErrBadPort) {
      EXPECT_NE(e.description.find(std::strerror(c.number)), std::string::npos) << e.description;
    }
    EXPECT_FALSE(link.IsOpen());
    // A refused Open still records the requested name, even an empty or malformed one.
    EXPECT_EQ(link.PortName(), c.port);
  }
}

TEST(SerialDevicePath, FallsBackToTheBuiltInDeviceWithoutALink) {
  // The device number is one less than the port number, and the names accepted run from COM1 to
  // COM9.
  EXPECT_EQ(SerialDevicePath("/nonexistent-root", "COM1"), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath("/nonexistent-root", "COM9"), "/dev/ttyS8");
  EXPECT_EQ(SerialDevicePath("/nonexistent-root", "COM0"), "");
  EXPECT_EQ(SerialDevicePath("/nonexistent-root", "COM10"), "");
}

TEST_F(SerialPty, SecondOpenOfTheSameDeviceGives8005) {
  VirtualPump pump;
  PosixSerialLink first(root_, pump), second(root_, pump);
  ASSERT_TRUE(first.Open("COM1").ok());
  // Both links live in one process, so the lock must tell two opens apart there. POSIX record
  // locks from fcntl belong to the process and would not.
  EXPECT_EQ(second.Open("COM1").number, kSerialErrPortInUse);
  EXPECT_EQ(first.Open("COM1").number, kSerialErrPortInUse);  // open again without closing
  // The refused opens left the owner's port working.
  first.Write("ok");
  EXPECT_EQ(ReadMaster(2), "ok");
  first.Close();
  EXPECT_TRUE(second.Open("COM1").ok());
}

TEST_F(SerialPty, DeviceLockedByAnotherProcessGives8005) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit, so it runs neither the rest of the test nor TearDown, which would
  // delete the shared root. It reports 'y' once it holds the lock, then blocks on the release pipe
  // to keep holding it.
  if (child == 0) {
    int fd = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    char c = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = write(ready[1], &c, 1);
    [[maybe_unused]] ssize_t r = read(release[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  SerialError e = link.Open("COM1");
  EXPECT_EQ(e.number, kSerialErrPortInUse) << e.description;

  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  // The lock goes when the child's descriptor closes at exit, so an Open before this wait could
  // still find the device held.
  waitpid(child, &status, 0);
  EXPECT_TRUE(link.Open("COM1").ok());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(SerialPty, HangUpRaisesLineErrorAndUnsendableBytesDoNotBlockTheDrain) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  std::vector<CommEvent> events;
  link.SetCommEventHandler([&](CommEvent e) { events.push_back(e); });
  ASSERT_TRUE(link.Open("COM1").ok());
  close(slave_);
  slave_ = -1;
  CloseMaster();

  ASSERT_TRUE(WaitFor([&] {
    // The handler runs from the pump, so the wait has to process events itself or it would time
    // out.
    pump.ProcessEvents();
    return !events.empty();
  }));
  EXPECT_EQ(events.front(), CommEvent::LineError);
  link.Write("lost");
  EXPECT_EQ(link.OutputCount(), 0);  // a caller waiting for the drain gets out
}

TEST_F(SerialPty, EventsQueuedBeforeCloseAreDropped) {
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  int calls = 0;
  link.SetCommEventHandler([&](CommEvent) { ++calls; });
  ASSERT_TRUE(link.Open("COM1").ok());
  close(slave_);
  slave_ = -1;
  CloseMaster();
  link.Write("x");  // fails at once: a LineError is queued on the pump
  // Close must come before the pump runs. Pumped first, the queued event would reach the handler
  // and calls would not stay 0.
  link.Close();
  pump.ProcessEvents();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace mg
