// The simulator as a network serial server, without sockets: the serial
// port dialogue it holds with a client, the line commands, and the options
// that set it up.
#include <gtest/gtest.h>

#include "platform/rfc2217_codec.h"
#include "sim/lib/rfc2217_server.h"
#include "sim/lib/sim_options.h"
#include "sim/lib/ups_lines.h"

namespace mg::sim {
namespace {

using namespace rfc2217;

// The count constructor gives exactly one byte whatever its value, so a zero byte is kept too,
// which building from a C string would lose.
std::string B(unsigned char b) { return std::string(1, static_cast<char>(b)); }
// A server answers under the command's own code raised by kServerOffset, so the answer to
// kSetBaudRate carries kSetBaudRate + kServerOffset.
std::string Answer(unsigned char code, const std::string& v) {
  return ComPortCommand(static_cast<unsigned char>(code + kServerOffset), v);
}

// A server whose client has taken the serial port option.
Rfc2217Server Agreed(UpsLines lines = {}) {
  Rfc2217Server s;
  // Start returns the opening negotiation rather than queueing it for TakeOutput, so it is dropped
  // here.
  s.Start(lines);
  std::string data;
  // Taking the option queues a first modem state notification, so a test that compares exact
  // output must call TakeOutput once before it begins.
  s.Receive(Negotiation(kWill, kOptComPort), &data);
  return s;
}

// The cases share one server and run in order, so later ones rest on earlier ones. "DTR asked"
// answers off because the case before switched it off. "state asked" follows the mask 0x99, which
// has no DSR bit, so CD (0x80) and CTS (0x10) remain and give 0x90.
TEST(SimRfc2217Server, AnswersSettingsAsASerialServerDoes) {
  Rfc2217Server s = Agreed();
  s.TakeOutput();
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"baud asked", ComPortCommand(kSetBaudRate, BigEndian32(0)), Answer(kSetBaudRate, BigEndian32(19200))},
      {"baud set", ComPortCommand(kSetBaudRate, BigEndian32(9600)), Answer(kSetBaudRate, BigEndian32(9600))},
      {"data size", ComPortCommand(kSetDataSize, B(8)), Answer(kSetDataSize, B(8))},
      {"no flow control", ComPortCommand(kSetControl, B(1)), Answer(kSetControl, B(1))},
      {"DTR off", ComPortCommand(kSetControl, B(kControlDtrOff)), Answer(kSetControl, B(kControlDtrOff))},
      {"DTR asked", ComPortCommand(kSetControl, B(kControlDtrRequest)), Answer(kSetControl, B(kControlDtrOff))},
      {"modem mask", ComPortCommand(kSetModemStateMask, B(0x99)), Answer(kSetModemStateMask, B(0x99))},
      {"state asked", ComPortCommand(kNotifyModemState, ""), Answer(kNotifyModemState, B(0x90))},
      {"echo refused", Negotiation(kDo, kOptEcho), Negotiation(kWont, kOptEcho)},
      {"an answer is not a command", Answer(kSetBaudRate, BigEndian32(1)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data;
    s.Receive(c.in, &data);
    // TakeOutput empties the queue as it reads, so this compares only what the current case
    // produced.
    EXPECT_EQ(s.TakeOutput(), c.out);
    EXPECT_EQ(data, "");
  }
  EXPECT_EQ(s.Dtr(), 0);
  // Still 9600 although the last case carried the value 1: a code already raised by kServerOffset
  // changes no setting.
  EXPECT_EQ(s.Baud(), 9600u);
  std::string data;
  s.Receive(ComPortCommand(kPurgeData, B(1)), &data);
  // Taking the request also clears it, so one purge command is acted on once.
  EXPECT_TRUE(s.TakePurgeRequest());
  EXPECT_FALSE(s.TakePurgeRequest());
}

TEST(SimRfc2217Server, ReportsLinesOnlyOnceTheOptionIsOnAndOnlyChanges) {
  Rfc2217Server s;
  EXPECT_EQ(s.Start({true, true}), Negotiation(kWill, kOptBinary) + Negotiation(kDo, kOptBinary) +
                                        Negotiation(kWill, kOptSga) + Negotiation(kDo, kOptComPort));
  // The first member is CTS and the second CD, so this drops CTS. The server remembers it
  // silently, and the first state sent below shows CD without CTS and without delta bits.
  s.SetLines({false, true});
  EXPECT_EQ(s.TakeOutput(), "") << "no notification before the client took the option";
  std::string data;
  s.Receive(Negotiation(kWill, kOptComPort), &data);
  EXPECT_EQ(s.TakeOutput(), Answer(kNotifyModemState, B(kModemCd | kModemDsr)));  // the first state

  s.SetLines({false, true});
  EXPECT_EQ(s.TakeOutput(), "");
  s.SetLines({false, false});
  // A notification holds the present levels plus a delta bit for the line that moved: CD fell, so
  // its level bit is gone and kModemDeltaCd is set.
  EXPECT_EQ(s.TakeOutput(), Answer(kNotifyModemState, B(kModemDsr | kModemDeltaCd)));
  s.Receive(ComPortCommand(kSetModemStateMask, B(0x99)), &data);
  s.TakeOutput();
  s.SetLines({true, false});
  // DSR was set in the notifications above but is absent here, because the mask 0x99 filters it
  // out.
  EXPECT_EQ(s.TakeOutput(), Answer(kNotifyModemState, B(kModemCts | kModemDeltaCts)));
}

TEST(SimRfc2217Server, DataPassesWithIacDoubledOnTheWire) {
  Rfc2217Server s = Agreed();
  s.TakeOutput();
  std::string data;
  // A doubled 0xff stands for one data byte, and a command in the middle of the data is cut out
  // without a gap: the five bytes before it become four, and the "x" after it makes five.
  s.Receive(std::string("@#\xff\xff\r", 5) + ComPortCommand(kSetDataSize, B(8)) + "x", &data);
  EXPECT_EQ(data, std::string("@#\xff\rx", 5));
  s.TakeOutput();
  s.SendData(std::string("a\xff", 2));
  EXPECT_EQ(s.TakeOutput(), std::string("a\xff\xff", 3));
}

// All steps act on the same lines, so each answer depends on the steps before it. "mains off"
// lowers CTS, while "critical on" lowers CD; repeating "mains off" is understood but reports no
// change.
TEST(SimLines, TypedCommandsMoveTheLines) {
  const struct {
    const char* typed;
    const char* answer;  // prefix
    bool changed;
  } steps[] = {
      {"status", "cts=1 cd=1", false},   {"  Mains   OFF ", "cts=0 cd=1", true},
      {"mains off", "cts=0 cd=1", false}, {"critical on", "cts=0 cd=0", true},
      {"cts 1", "cts=1 cd=0", true},      {"critical off", "cts=1 cd=1", true},
      {"cd 0", "cts=1 cd=0", true},       {"help", "commands:", false},
      {"mains of", "not understood", false},
  };
  UpsLines lines;
  for (const auto& s : steps) {
    // Starts as true so that a command which never writes the flag fails the steps that expect
    // false.
    bool changed = true;
    EXPECT_EQ(ApplyLineCommand(s.typed, &lines, &changed).rfind(s.answer, 0), 0u) << s.typed;
    EXPECT_EQ(changed, s.changed) << s.typed;
  }
}

TEST(SimLines, SilenceIsTypedApartFromTheLines) {
  EXPECT_EQ(SilenceCommand(" Silent  ON"), std::optional<bool>(true));
  EXPECT_EQ(SilenceCommand("silent off"), std::optional<bool>(false));
  EXPECT_EQ(SilenceCommand("silent"), std::nullopt);
  EXPECT_EQ(SilenceCommand("critical on"), std::nullopt);
  UpsLines lines;
  bool changed = true;
  EXPECT_NE(ApplyLineCommand("help", &lines, &changed).find("silent on|off"), std::string::npos);
}

TEST(SimLines, ScriptAndListenOptions) {
  SimOptions o;
  std::string err;
  // The times are given in seconds and out of order; the script comes back in milliseconds, sorted
  // by time, so 2.5 ends up third as 2500.
  ASSERT_TRUE(ParseSimOptions({"--listen", "127.0.0.1:0", "--critical-at", "2.5", "--mains-fail-at", "1",
                               "--mains-return-at", "4", "--critical-end-at", "0"},
                              &o, &err))
      << err;
  EXPECT_EQ(o.listenHost, "127.0.0.1");
  EXPECT_EQ(o.listenPort, 0);
  ASSERT_EQ(o.lineScript.size(), 4u);
  EXPECT_EQ(o.lineScript[0].atMs, 0);
  EXPECT_EQ(o.lineScript[1].atMs, 1000);
  EXPECT_EQ(o.lineScript[2].atMs, 2500);
  EXPECT_FALSE(o.lineScript[2].ctsLine);
  EXPECT_FALSE(o.lineScript[2].high);

  UpsLines lines;
  // Beginning at -1 lets a change at 0 ms fall inside the first window.
  EXPECT_FALSE(ApplyDueChanges(o.lineScript, -1, 999, &lines));  // CD "high again" at 0: no move
  // This window takes in 1000 (CTS low) and 2500 (CD low) but not the mains return at 4000, so
  // both lines end low.
  EXPECT_TRUE(ApplyDueChanges(o.lineScript, 999, 3000, &lines));
  EXPECT_EQ(DescribeLines(lines), "cts=0 cd=0");

  SimOptions p;
  EXPECT_TRUE(ParseSimOptions({"--listen", "7001"}, &p, &err)) << err;
  EXPECT_EQ(p.listenHost, "127.0.0.1");
  EXPECT_TRUE(ParseSimOptions({"--listen", "[::1]:7001"}, &p, &err)) << err;
  EXPECT_TRUE(ParseSimOptions({"--listen", "0.0.0.0:7001", "--allow-remote"}, &p, &err)) << err;

  // Each list breaks one rule. Port 65536 is one past the highest TCP port, and a time with four
  // decimals is refused although 2.5 is accepted above.
  const std::vector<std::vector<std::string>> bad = {
      {"--listen", "0.0.0.0:7001"},  // not loopback without --allow-remote
      {"--listen", "192.0.2.1:7001"},
      {"--listen", "127.0.0.1:65536"},
      {"--listen", "127.0.0.1:"},
      {"--mains-fail-at", "5"},  // no lines on a pseudo-terminal
      {"--listen", "7001", "--critical-at", "-1"},
      {"--listen", "7001", "--critical-at", "1.2345"},
  };
  for (const auto& args : bad) {
    SimOptions q;
    EXPECT_FALSE(ParseSimOptions(args, &q, &err)) << args[0] << " " << args[1];
  }
}

}  // namespace
}  // namespace mg::sim
