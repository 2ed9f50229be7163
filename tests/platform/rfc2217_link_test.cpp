// The network serial link against a server in the test process on
// loopback: the settings it makes, bytes both ways, line events, and the
// faults (refused, silent, refusing the option, dropped, hostile).
#include "platform/linux/rfc2217_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/fake/virtual_pump.h"
#include "platform/linux/serial_posix.h"
#include "platform/rfc2217_fake_server.h"
#include "platform/serial_pty_fixture.h"

namespace mg {
namespace {

using namespace rfc2217;
using testing::FakeRfc2217Server;
using Mode = FakeRfc2217Server::Mode;

std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s + "\xff\xff";
}

// Short limits, so the time-out cases take a fraction of a second.
constexpr Rfc2217Link::Limits kQuick{500, 400, 300};

class Rfc2217 : public testing::PtyRoot {
 protected:
  void LinkTo(const std::string& port, const std::string& url) {
    std::filesystem::remove(root_ + "/ports/" + port);
    Link(port, url);
  }
  // Lets posted events run until pred holds (a few seconds at most).
  bool PumpUntil(VirtualPump& pump, const std::function<bool()>& pred) {
    return WaitFor([&] {
      pump.ProcessEvents();
      return pred();
    });
  }
  static std::int64_t MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
        .count();
  }
};

TEST_F(Rfc2217, OpenSetsTheLineUpAndKnowsTheLinesAtOnce) {
  FakeRfc2217Server server;
  server.SetLines(true, false);
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  link.SetDtr(false);  // before the open: kept and applied by it
  ASSERT_TRUE(link.Open("COM1").ok());
  EXPECT_TRUE(link.IsOpen());
  EXPECT_TRUE(link.CtsHigh());
  EXPECT_FALSE(link.CdHigh());

  ASSERT_TRUE(WaitFor([&] { return server.Dtr() == 0; }));
  EXPECT_EQ(server.Baud(), 19200u);
  const std::string sent = server.RawReceived();
  for (const std::string& msg :
       {Negotiation(kWill, kOptComPort), Negotiation(kWill, kOptBinary), Negotiation(kDo, kOptBinary),
        ComPortCommand(kSetBaudRate, BigEndian32(19200)), ComPortCommand(kSetDataSize, "\x08"),
        ComPortCommand(kSetParity, "\x01"), ComPortCommand(kSetStopSize, "\x01"),
        ComPortCommand(kSetControl, "\x01"), ComPortCommand(kSetModemStateMask, "\x99"),
        ComPortCommand(kNotifyModemState, ""), ComPortCommand(kSetControl, "\x09")})
    EXPECT_NE(sent.find(msg), std::string::npos) << "missing message of " << msg.size() << " bytes";

  link.SetDtr(true);
  EXPECT_TRUE(WaitFor([&] { return server.Dtr() == 1; }));
  link.Close();
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.CtsHigh());
}

TEST_F(Rfc2217, EveryByteValuePassesBothWaysIac255Included) {
  FakeRfc2217Server server;
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  ASSERT_TRUE(link.Open("COM1").ok());
  const std::string all = AllByteValues();

  link.Write(all);
  ASSERT_TRUE(WaitFor([&] { return server.Received().size() >= all.size() && link.OutputCount() == 0; }));
  EXPECT_TRUE(server.Received() == all) << "bytes changed on the way out";

  server.SendData(all);
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() == static_cast<int>(all.size()); }));
  EXPECT_TRUE(link.ReadAll() == all) << "bytes changed on the way in";
  EXPECT_EQ(link.InputCount(), 0);

  server.SendData("stale");
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() == 5; }));
  link.DiscardInput();
  EXPECT_EQ(link.InputCount(), 0);
  EXPECT_EQ(link.ReadAll(), "");
}

TEST_F(Rfc2217, LineChangesArriveAsCommEventsAndStaleOnesAreDropped) {
  FakeRfc2217Server server;
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  std::vector<CommEvent> events;
  link.SetCommEventHandler([&](CommEvent e) { events.push_back(e); });
  ASSERT_TRUE(link.Open("COM1").ok());
  pump.ProcessEvents();
  EXPECT_TRUE(events.empty()) << "the first state is not a change";

  server.SetLines(false, true);  // mains failure
  ASSERT_TRUE(PumpUntil(pump, [&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::CtsChange});
  EXPECT_FALSE(link.CtsHigh());
  EXPECT_TRUE(link.CdHigh());

  events.clear();
  server.SetLines(false, false);  // critical
  ASSERT_TRUE(PumpUntil(pump, [&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::CdChange});

  // A change that arrives and is still queued when the port closes belongs
  // to that opening and is dropped; the reopened port reports each line
  // that differs from what the handler last heard of, once.
  events.clear();
  server.SetLines(true, true);
  ASSERT_TRUE(WaitFor([&] { return link.CtsHigh() && link.CdHigh(); }));
  link.Close();
  ASSERT_TRUE(link.Open("COM1").ok());
  ASSERT_TRUE(PumpUntil(pump, [&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<CommEvent>{CommEvent::CtsChange, CommEvent::CdChange}));
  EXPECT_TRUE(link.CtsHigh());

  // A change while the port is closed is reported by the next open; an
  // open with nothing changed reports nothing.
  events.clear();
  link.Close();
  server.SetLines(false, true);
  ASSERT_TRUE(link.Open("COM1").ok());
  pump.ProcessEvents();
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::CtsChange});
  events.clear();
  link.Close();
  ASSERT_TRUE(link.Open("COM1").ok());
  pump.ProcessEvents();
  EXPECT_TRUE(events.empty());
}

TEST_F(Rfc2217, AStateThatComesAfterTheOpenStillReportsTheLinesThatWentLow) {
  FakeRfc2217Server server;
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  std::vector<CommEvent> events;
  link.SetCommEventHandler([&](CommEvent e) { events.push_back(e); });
  server.SetLines(true, true);
  ASSERT_TRUE(link.Open("COM1").ok());
  ASSERT_TRUE(PumpUntil(pump, [&] { return link.CtsHigh() && link.CdHigh(); }));
  server.SetLines(false, true);  // heard high, then low: the handler knows both lines
  ASSERT_TRUE(PumpUntil(pump, [&] { return !events.empty(); }));
  link.Close();

  // Both lines fall while the port is closed; the state of the next
  // connection comes only after its open returned.
  server.HoldStates(true);
  server.SetLines(true, true);
  ASSERT_TRUE(link.Open("COM1").ok());
  events.clear();
  pump.ProcessEvents();
  EXPECT_FALSE(link.CtsHigh()) << "no state yet: the lines read low";
  server.HoldStates(false);
  server.SetLines(false, false);
  ASSERT_TRUE(PumpUntil(pump, [&] { return events.size() >= 1; }));
  pump.ProcessEvents();
  // CD went low since the handler last heard of it high; CTS was heard low
  // and reads low, so it has nothing to report.
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::CdChange});
}

TEST_F(Rfc2217, TheLinkIsChosenAtEveryOpen) {
  FakeRfc2217Server server;
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  LinkTo("COM2", server.Url());
  ASSERT_TRUE(link.Open("COM2").ok());
  link.Write("net");
  ASSERT_TRUE(WaitFor([&] { return server.Received() == "net"; }));
  link.Close();

  LinkTo("COM2", slaveName_);  // the same port now leads to a local device
  ASSERT_TRUE(link.Open("COM2").ok());
  link.Write("pty");
  EXPECT_EQ(ReadMaster(3), "pty");
  link.Close();
  EXPECT_EQ(server.Connections(), 1);
}

struct OpenFault {
  const char* name;
  int number;
  const char* text;  // in the description, besides the address
};

TEST_F(Rfc2217, OpenFaultsAreBoundedAndNameTheServer) {
  FakeRfc2217Server silent(Mode::Silent), refuse(Mode::Refuse), closes(Mode::CloseAtOnce);
  int unused;
  {
    FakeRfc2217Server gone;  // a port that was free a moment ago: nobody listens now
    unused = gone.Port();
  }
  LinkTo("COM1", "rfc2217://127.0.0.1:" + std::to_string(unused));
  LinkTo("COM2", silent.Url());
  LinkTo("COM3", refuse.Url());
  LinkTo("COM4", closes.Url());
  LinkTo("COM5", "rfc2217://127.0.0.1");
  LinkTo("COM6", "rfc2217://no-such-host.invalid:7001");
  const struct {
    const char* port;
    OpenFault f;
  } cases[] = {
      {"COM1", {"refused", kSerialErrBadPort, "refused"}},
      {"COM2", {"silent", ETIMEDOUT, "400 ms"}},
      {"COM3", {"option refused", EPROTONOSUPPORT, "RFC 2217"}},
      {"COM4", {"closed at once (busy)", kSerialErrPortInUse, "closed"}},
      {"COM5", {"no port in the address", kSerialErrBadPort, "rfc2217://HOST:PORT"}},
      {"COM6", {"unknown host", kSerialErrBadPort, ""}},
  };
  VirtualPump pump;
  Rfc2217Link link(root_, pump, kQuick);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f.name);
    const auto t0 = std::chrono::steady_clock::now();
    const SerialError e = link.Open(c.port);
    EXPECT_LT(MsSince(t0), 2000);
    EXPECT_EQ(e.number, c.f.number) << e.description;
    EXPECT_NE(e.description.find(c.f.text), std::string::npos) << e.description;
    EXPECT_NE(e.description.find(c.port), std::string::npos) << e.description;
    if (std::string_view(c.port) != "COM5") {
      EXPECT_NE(e.description.find("rfc2217://"), std::string::npos) << e.description;
    }
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.InputCount(), 0);
  }
}

TEST_F(Rfc2217, AServerWithoutModemStateStillOpensOnceItAnsweredTheSettings) {
  FakeRfc2217Server server(Mode::NoState);
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  Rfc2217Link link(root_, pump, {500, 3000, 300});
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(link.Open("COM1").ok());
  EXPECT_LT(MsSince(t0), 2000) << "waited for a state that never comes";
  EXPECT_FALSE(link.CtsHigh());  // as on a port without modem lines
  EXPECT_FALSE(link.CdHigh());
}

TEST_F(Rfc2217, ADroppedConnectionIsALostPortUntilTheNextOpen) {
  FakeRfc2217Server server;
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  std::vector<CommEvent> events;
  link.SetCommEventHandler([&](CommEvent e) { events.push_back(e); });
  ASSERT_TRUE(link.Open("COM1").ok());
  server.SendData("half a rep");
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() == 10; }));
  link.ReadAll();
  server.DropClient();
  ASSERT_TRUE(PumpUntil(pump, [&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::LineError});
  EXPECT_TRUE(link.IsOpen());
  EXPECT_TRUE(link.CtsHigh()) << "a vanished server says nothing about the mains";
  link.Write("#READ\r");
  EXPECT_EQ(link.OutputCount(), 0) << "a drain loop must not wait for a dead connection";
  EXPECT_EQ(link.ReadAll(), "");

  link.Close();
  ASSERT_TRUE(link.Open("COM1").ok());
  link.Write("again");
  EXPECT_TRUE(WaitFor([&] { return server.Received() == "again"; }));
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(Rfc2217, OutputThatDoesNotMoveEndsTheConnectionInsteadOfHanging) {
  FakeRfc2217Server server;
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  Rfc2217Link link(root_, pump, kQuick);
  std::vector<CommEvent> events;
  link.SetCommEventHandler([&](CommEvent e) { events.push_back(e); });
  ASSERT_TRUE(link.Open("COM1").ok());
  server.StopReading();
  link.Write(std::string(32 << 20, 'x'));  // more than the socket buffers hold
  ASSERT_TRUE(WaitFor([&] { return link.OutputCount() == 0; }));
  ASSERT_TRUE(PumpUntil(pump, [&] { return !events.empty(); }));
  EXPECT_EQ(events.front(), CommEvent::LineError);
}

TEST_F(Rfc2217, AHostilePeerCannotGrowMemoryOrStopTheLink) {
  FakeRfc2217Server server;
  server.SetLines(true, true);
  LinkTo("COM1", server.Url());
  VirtualPump pump;
  PosixSerialLink link(root_, pump);
  std::vector<CommEvent> events;
  link.SetCommEventHandler([&](CommEvent e) { events.push_back(e); });
  ASSERT_TRUE(link.Open("COM1").ok());
  // The set-up ends with the request for the modem state.
  ASSERT_TRUE(WaitFor([&] {
    return server.RawReceived().find(ComPortCommand(kNotifyModemState, "")) != std::string::npos;
  }));
  const std::size_t sentBefore = server.RawReceived().size();

  std::string flood;
  // A subnegotiation of a megabyte that would set the lines low.
  flood += std::string{'\xff', '\xfa', ',', 'k', '\x00'} + std::string(1 << 20, '\x00') + "\xff\xf0";
  // Endless commands, option requests for every option, many times over.
  for (int i = 0; i < 100000; ++i) flood += "\xff\xf1";  // NOP
  for (int round = 0; round < 20; ++round)
    for (int opt = 0; opt < 256; ++opt)
      flood += Negotiation(round % 2 ? kWill : kDo, static_cast<unsigned char>(opt));
  // Garbage data far beyond the receive buffer.
  flood += std::string(3 * Rfc2217Link::kMaxInputBytes, 'g');
  server.SendRaw(flood);
  server.SetLines(false, true);  // a real change behind all of it
  ASSERT_TRUE(PumpUntil(pump, [&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<CommEvent>{CommEvent::LineError, CommEvent::CtsChange}))
      << "one overrun report, then the change; the overlong message changed nothing";
  EXPECT_EQ(link.InputCount(), static_cast<int>(Rfc2217Link::kMaxInputBytes));
  EXPECT_FALSE(link.CtsHigh());
  // Our answers to the option requests stay few.
  EXPECT_LE(server.RawReceived().size() - sentBefore, 3u * Rfc2217Link::kMaxNegotiationReplies);

  // A line toggled without pause: one event waits for the UI, not thousands.
  events.clear();
  for (int i = 0; i < 5000; ++i) server.SetLines(i % 2 == 0, true);
  server.SetLines(true, true);
  ASSERT_TRUE(WaitFor([&] { return link.CtsHigh(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pump.ProcessEvents();
  EXPECT_EQ(events, std::vector<CommEvent>{CommEvent::CtsChange});

  // Still a working port afterwards.
  link.DiscardInput();
  server.SendData("ok");
  ASSERT_TRUE(WaitFor([&] { return link.InputCount() == 2; }));
  EXPECT_EQ(link.ReadAll(), "ok");
}

TEST(Rfc2217Url, ParsesHostAndPortAndRefusesTheRest) {
  const struct {
    const char* url;
    const char* host;  // nullptr: refused
    int port;
  } cases[] = {
      {"rfc2217://192.0.2.7:7001", "192.0.2.7", 7001},
      {"rfc2217://ups-server.lan:2001", "ups-server.lan", 2001},
      {"rfc2217://[::1]:7001", "::1", 7001},
      {"rfc2217://::1:7001", nullptr, 0},
      {"rfc2217://host", nullptr, 0},
      {"rfc2217://host:0", nullptr, 0},
      {"rfc2217://host:65536", nullptr, 0},
      {"rfc2217://host:70a", nullptr, 0},
      {"rfc2217://:7001", nullptr, 0},
      {"rfc2217://user@host:7001", nullptr, 0},
      {"telnet://host:7001", nullptr, 0},
      {"/dev/ttyS0", nullptr, 0},
  };
  for (const auto& c : cases) {
    std::string host;
    int port = 0;
    const bool ok = ParseRfc2217Url(c.url, &host, &port);
    EXPECT_EQ(ok, c.host != nullptr) << c.url;
    if (ok && c.host) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
}  // namespace mg
