// Network serial ports end to end: the simulator program as a network
// serial server (--listen) with our link, the real program, and an
// independent client (pyserial); and our link against an independent server
// (ser2net) in front of a pseudo-terminal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/virtual_pump.h"
#include "platform/linux/serial_posix.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_sim.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

// The condition is tried before the clock is read, so one that already holds succeeds at once. It
// is called again about every 2 ms and may do work: callers read bytes or turn the pump in it.
// False means that it still failed after the deadline.
bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Writes bytes and collects n reply bytes (a few seconds at most).
std::string Exchange(SerialLink& link, const std::string& bytes, size_t n) {
  link.Write(bytes);
  std::string got;
  // The result of the wait is dropped on purpose: after a timeout the caller gets the bytes that
  // did come, and its comparison shows them. More than n bytes can come back when the last read
  // brings extra.
  WaitFor([&] {
    got += link.ReadAll();
    return got.size() >= n;
  });
  return got;
}

bool HaveSim() { return !std::string(MG_SIM_PATH).empty(); }

TEST(Rfc2217E2E, SimulatorServesTheUpsAndDrivesItsLinesOverTheNetwork) {
  if (!HaveSim()) GTEST_SKIP() << "simulator not built";
  const TempRoot temp("mg-rfc2217-e2e");
  NetworkSim sim;
  ASSERT_TRUE(sim.Start(temp.Path(), {"--mains-fail-at", "0.3"})) << sim.proc.Seen();
  // The link's target is the URL itself, not a device path, so the text is read without being
  // resolved.
  EXPECT_EQ(fs::read_symlink(temp.Path() / "ports/COM1").string(), sim.url);

  VirtualPump pump;
  PosixSerialLink link(temp.Path().string(), pump);
  std::vector<CommEvent> events;
  link.SetCommEventHandler([&](CommEvent e) { events.push_back(e); });
  ASSERT_TRUE(link.Open("COM1").ok());
  // The 10 is the reply's length: CR LF, the six characters of "?err02", CR LF.
  EXPECT_EQ(Exchange(link, "@#\r", 10), "\r\n?err02\r\n");

  // The script: mains failure 0.3 s after we connected.
  ASSERT_TRUE(WaitFor([&] {
    // The pump is turned inside the condition, since the wait itself only sleeps.
    pump.ProcessEvents();
    return !events.empty();
  }));
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::CtsChange});
  EXPECT_FALSE(link.CtsHigh());
  EXPECT_TRUE(link.CdHigh());

  // A command typed on the simulator's input.
  events.clear();
  // The events were cleared first, so the comparison below sees this command's change alone.
  ASSERT_TRUE(sim.proc.Send("critical on\n"));
  // Both lines are low here because the mains failure still holds; CTS does not change again, and
  // CdChange is the one event expected.
  EXPECT_TRUE(sim.proc.WaitFor("cts=0 cd=0", 5000)) << sim.proc.Seen();
  ASSERT_TRUE(WaitFor([&] {
    pump.ProcessEvents();
    return !events.empty();
  }));
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::CdChange});
  EXPECT_FALSE(link.CdHigh());

  // Lines keep their state across connections.
  link.Close();
  ASSERT_TRUE(link.Open("COM1").ok());
  // Read straight after Open without turning the pump: the line states must be there when Open
  // returns.
  EXPECT_FALSE(link.CtsHigh());
  EXPECT_FALSE(link.CdHigh());
  link.Close();
  EXPECT_EQ(sim.proc.Stop(), 0);
  // is_symlink looks at the link itself. A check that follows links would find no file behind the
  // URL, and would pass even with the link left in place.
  EXPECT_FALSE(fs::is_symlink(temp.Path() / "ports/COM1")) << "the simulator leaves its link behind";
}

TEST(Rfc2217E2E, ProgramConnectsOverTheNetworkWithTheStartUpExchange) {
  if (std::string(MG_APP_PATH).empty() || !HaveSim()) GTEST_SKIP() << "program or simulator not built";
  const TempRoot temp("mg-rfc2217-app-e2e");
  const fs::path& root = temp.Path();
  NetworkSim sim;
  ASSERT_TRUE(sim.Start(root)) << sim.proc.Seen();

  ChildProcess app;
  ASSERT_TRUE(app.Start(MG_APP_PATH, {},
                        {"MAINSGUARD_ROOT=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                         "MAINSGUARD_VERBOSE=1", "QT_QPA_PLATFORM=offscreen"}));
  EXPECT_TRUE(app.WaitFor("| picture 2 ", 15000)) << app.Seen();
  EXPECT_EQ(app.Stop(), 0);
  EXPECT_EQ(sim.proc.Stop(), 0);

  // Read after both processes have ended, so that the log is complete.
  const std::string log = ReadText(root / "sim.log");
  size_t at = 0;
  for (const char* step : {"client connected", "SET-BAUDRATE 19200", "SET-DATASIZE 8", "SET-PARITY 1",
                           "SET-STOPSIZE 1", "SET-CONTROL 1", "\"@#\"", "\"#\"", "\"@swrd\""}) {
    // Each search starts where the last step was found, which proves the order but lets other log
    // lines stand between. The quotes in the steps matter: "#" with its quotes does not match
    // inside "@#" with its quotes. In RFC 2217 the values ask for 19200 baud, 8 data bits, no
    // parity, one stop bit and no flow control.
    at = log.find(step, at);
    ASSERT_NE(at, std::string::npos) << step << " missing or out of order in\n" << log;
  }
}

TEST(Rfc2217E2E, PyserialClientFollowsTheSimulatorsLines) {
  if (!HaveSim()) GTEST_SKIP() << "simulator not built";
  // The import is tried in a shell; a missing interpreter gives a nonzero status as well and skips
  // the test.
  if (system("/usr/bin/python3 -c 'import serial.rfc2217' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pyserial is not installed (Debian package python3-serial; ./test.sh installs it)";
  const TempRoot temp("mg-rfc2217-pyserial");
  NetworkSim sim;
  ASSERT_TRUE(sim.Start(temp.Path(), {"--mains-fail-at", "0.5", "--critical-at", "1"})) << sim.proc.Seen();

  // The raw string leaves \r for Python to interpret. The first line must be printed before the
  // mains fail at 0.5 s; the loop then runs until both lines are low, 5 s at most, and prints the
  // states either way.
  const char* script = R"(
import sys, time, serial
s = serial.serial_for_url(sys.argv[1], baudrate=19200, timeout=2)
print("start cts=%d cd=%d" % (s.cts, s.cd), flush=True)
s.write(b"@#\r")
print("reply %r" % s.read(10), flush=True)
end = time.time() + 5
while (s.cts or s.cd) and time.time() < end:
    time.sleep(0.02)
print("later cts=%d cd=%d" % (s.cts, s.cd), flush=True)
s.close()
)";
  ChildProcess py;
  ASSERT_TRUE(py.Start("/usr/bin/python3", {"-c", script, sim.url}));
  EXPECT_EQ(py.Wait(), 0) << py.Seen();
  EXPECT_NE(py.Seen().find("start cts=1 cd=1"), std::string::npos) << py.Seen();
  // Python's %r prints escapes as visible characters, hence the doubled backslashes here.
  EXPECT_NE(py.Seen().find("reply b'\\r\\n?err02\\r\\n'"), std::string::npos) << py.Seen();
  EXPECT_NE(py.Seen().find("later cts=0 cd=0"), std::string::npos) << py.Seen();
  EXPECT_EQ(sim.proc.Stop(), 0);
}

// The zeroed address asks for port 0, so the kernel picks a free port and getsockname tells which.
// The socket is closed before returning so that ser2net can bind the port.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

TEST(Rfc2217E2E, OurLinkThroughSer2netToTheSimulatorAndAPlainTerminal) {
  if (!HaveSim()) GTEST_SKIP() << "simulator not built";
  const char* ser2net = "/usr/sbin/ser2net";
  if (access(ser2net, X_OK) != 0)
    GTEST_SKIP() << "ser2net is not installed (Debian package ser2net; ./test.sh installs it)";
  const TempRoot temp("mg-rfc2217-ser2net");
  const fs::path& root = temp.Path();

  // The simulator on a pseudo-terminal (linked as COM9, which we do not use).
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(MG_SIM_PATH, {"--root", root.string(), "--port", "COM9", "--log",
                                      (root / "sim.log").string()}));
  const std::string simDevice = sim.FirstLine(5000);
  ASSERT_EQ(simDevice.rfind("/dev/pts/", 0), 0u) << simDevice;
  // A terminal whose far end the test plays, for every byte value.
  int master = -1, slave = -1;
  char name[256];
  // openpty puts the slave's path in name, which ser2net opens below. Our own slave descriptor
  // stays open to the end, because on Linux reading a master fails while nobody holds its slave.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  // Without this, the read loop below would block once the terminal is drained, and the wait could
  // not time out.
  fcntl(master, F_SETFL, O_NONBLOCK);

  const int simPort = FreeLoopbackPort(), ptyPort = FreeLoopbackPort();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before ser2net reads it.
  std::ofstream(root / "ser2net.yaml")
      << "connection: &ups\n  accepter: telnet(rfc2217),tcp,127.0.0.1," << simPort
      << "\n  connector: serialdev," << simDevice << ",19200n81,local\n"
      << "connection: &plain\n  accepter: telnet(rfc2217),tcp,127.0.0.1," << ptyPort
      << "\n  connector: serialdev," << name << ",19200n81,local\n";
  ChildProcess server;
  // -n keeps ser2net from detaching, so that server.Stop() reaches the real process; -u turns off
  // its lock files.
  ASSERT_TRUE(server.Start(ser2net, {"-n", "-u", "-c", (root / "ser2net.yaml").string(), "-P",
                                     (root / "ser2net.pid").string()}));
  fs::create_directories(root / "ports");
  fs::create_symlink("rfc2217://127.0.0.1:" + std::to_string(simPort), root / "ports/COM1");
  fs::create_symlink("rfc2217://127.0.0.1:" + std::to_string(ptyPort), root / "ports/COM2");

  VirtualPump pump;
  PosixSerialLink link(root.string(), pump);
  // Starts as a failure and is overwritten by each attempt, so the message gives the last one's
  // reason.
  SerialError opened{1, ""};
  // ser2net may not be listening yet, so opening is retried. COM2 below needs no retry, as the
  // same server already answers.
  ASSERT_TRUE(WaitFor([&] { return (opened = link.Open("COM1")).ok(); })) << opened.description;
  EXPECT_EQ(Exchange(link, "@#\r", 10), "\r\n?err02\r\n");
  EXPECT_FALSE(link.CtsHigh()) << "ser2net reports no modem lines over a pseudo-terminal";
  link.Close();

  ASSERT_TRUE(link.Open("COM2").ok());
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // 0xff is telnet's command byte and must be doubled on the wire, and CR has a special meaning
  // there too. With the loop's last byte this makes three 0xff in a row before CR LF, 260 bytes in
  // all.
  all += "\xff\xff\r\n";
  link.Write(all);
  std::string atDevice;
  ASSERT_TRUE(WaitFor([&] {
    char buf[1024];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) atDevice.append(buf, static_cast<size_t>(n));
    return atDevice.size() >= all.size();
  })) << atDevice.size();
  EXPECT_TRUE(atDevice == all) << "bytes changed on the way to the device";
  // The same bytes go the other way, where ser2net does the escaping and our link must undo it.
  ASSERT_EQ(write(master, all.data(), all.size()), static_cast<ssize_t>(all.size()));
  std::string atLink;
  ASSERT_TRUE(WaitFor([&] {
    atLink += link.ReadAll();
    return atLink.size() >= all.size();
  })) << atLink.size();
  EXPECT_TRUE(atLink == all) << "bytes changed on the way from the device";
  link.Close();
  // ser2net stops first, while both terminals that it holds still have their far ends.
  server.Stop();
  sim.Stop();
  close(master);
  close(slave);
}

}  // namespace
}  // namespace mg
