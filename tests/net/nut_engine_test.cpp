// The protocol engine as a table of request lines and replies, and the
// login and FSD flows that span several lines.
#include <gtest/gtest.h>

#include "net/nut_engine.h"

namespace mg::nut {
namespace {

// One user for each right. The space in boss's password forces clients to quote it, and nobody has
// a valid password but no right, which separates a refusal for lack of rights from one for a wrong
// password.
std::vector<User> TestUsers() {
  return {{"mon", "pass", Right::kSecondary},
          {"boss", "root pw", Right::kPrimary},
          {"nobody", "x", Right::kNone}};
}

class EngineTest : public ::testing::Test {
 protected:
  // The engine works on status_, so status_ is declared before engine_: it is built first and
  // destroyed last. MakeOptions is static because it runs while the fixture is still being
  // constructed. Publishing after the engine exists is fine, since requests see the status as it
  // is when they are handled.
  EngineTest() : engine_(MakeOptions(), status_) {
    UpsStatus s;
    // While stale is set, reads are answered with ERR DATA-STALE, so the fixture has to clear it
    // for the tests that expect values.
    s.stale = false;
    s.firmware = "2.31";
    s.more["battery.charge.low"] = "20";
    s.more["mainsguard.note"] = "say \"hi\" \\ bye";
    status_.Publish(s);
    client_ = engine_.Open("192.0.2.7");
  }
  static EngineOptions MakeOptions() {
    EngineOptions o;
    o.users = TestUsers();
    o.onRemoteForcedShutdown = [] {};
    return o;
  }
  // Sends each line in turn and returns the reply to the last one.
  std::string Say(std::initializer_list<std::string_view> lines, int client = 0) {
    // A client of 0 stands for the fixture's own connection, so this works only while Open hands
    // out no id 0. Replies before the last are dropped, so a failed early step shows only through
    // its effect on the final reply.
    std::string last;
    for (auto l : lines) last = engine_.Handle(client ? client : client_, l).text;
    return last;
  }

  SharedUpsStatus status_;
  Engine engine_;
  int client_ = 0;
};

TEST_F(EngineTest, AnswersEachRequestAsTheProtocolDescribes) {
  struct Case {
    const char* request;
    const char* reply;
  };
  // Command words match in either case, as netver shows, but the UPS name does not: Mainsguard is
  // unknown. An empty list still gets its BEGIN and END lines, so a client knows where it stops,
  // while a blank request gets no reply at all. Quoted words are unquoted before the look-up, and
  // the reply writes the names without quotes.
  const Case cases[] = {
      {"NETVER", "1.3\n"},
      {"PROTVER", "1.3\n"},
      {"netver", "1.3\n"},
      {"NETVER extra", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR mainsguard ups.status", "VAR mainsguard ups.status \"OL\"\n"},
      {"GET VAR mainsguard ups.firmware", "VAR mainsguard ups.firmware \"2.31\"\n"},
      {"GET VAR mainsguard driver.name", "VAR mainsguard driver.name \"mainsguard\"\n"},
      {"GET VAR mainsguard device.type", "VAR mainsguard device.type \"ups\"\n"},
      {"GET VAR mainsguard battery.charge.low", "VAR mainsguard battery.charge.low \"20\"\n"},
      {"GET VAR mainsguard mainsguard.note", "VAR mainsguard mainsguard.note \"say \\\"hi\\\" \\\\ bye\"\n"},
      {"GET VAR \"mainsguard\" \"ups.status\"", "VAR mainsguard ups.status \"OL\"\n"},
      {"GET VAR mainsguard ups.load", "ERR VAR-NOT-SUPPORTED\n"},
      {"GET VAR other ups.status", "ERR UNKNOWN-UPS\n"},
      {"GET VAR Mainsguard ups.status", "ERR UNKNOWN-UPS\n"},
      {"GET VAR mainsguard", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR mainsguard ups.status extra", "ERR INVALID-ARGUMENT\n"},
      {"GET", "ERR INVALID-ARGUMENT\n"},
      {"GET BOGUS mainsguard", "ERR INVALID-ARGUMENT\n"},
      {"GET TYPE mainsguard battery.charge.low", "TYPE mainsguard battery.charge.low NUMBER\n"},
      {"GET TYPE mainsguard ups.status", "TYPE mainsguard ups.status STRING:64\n"},
      {"GET DESC mainsguard ups.status", "DESC mainsguard ups.status \"UPS status\"\n"},
      {"GET DESC mainsguard mainsguard.note", "DESC mainsguard mainsguard.note \"Description unavailable\"\n"},
      {"GET DESC mainsguard nope", "ERR VAR-NOT-SUPPORTED\n"},
      {"GET UPSDESC mainsguard", "UPSDESC mainsguard \"UPS on a serial line, served by mainsguard\"\n"},
      {"GET NUMLOGINS mainsguard", "NUMLOGINS mainsguard 0\n"},
      {"GET NUMLOGINS x", "ERR UNKNOWN-UPS\n"},
      {"GET CMDDESC mainsguard beeper.on", "ERR CMD-NOT-SUPPORTED\n"},
      {"LIST UPS", "BEGIN LIST UPS\nUPS mainsguard \"UPS on a serial line, served by mainsguard\"\nEND LIST UPS\n"},
      {"LIST CMD mainsguard", "BEGIN LIST CMD mainsguard\nEND LIST CMD mainsguard\n"},
      {"LIST RW mainsguard", "BEGIN LIST RW mainsguard\nEND LIST RW mainsguard\n"},
      {"LIST CLIENT mainsguard", "BEGIN LIST CLIENT mainsguard\nEND LIST CLIENT mainsguard\n"},
      {"LIST VAR nope", "ERR UNKNOWN-UPS\n"},
      {"LIST VAR", "ERR INVALID-ARGUMENT\n"},
      {"LIST ENUM mainsguard ups.status", "ERR INVALID-ARGUMENT\n"},
      {"SET VAR mainsguard ups.status OB", "ERR READONLY\n"},
      {"INSTCMD mainsguard shutdown.return", "ERR CMD-NOT-SUPPORTED\n"},
      {"STARTTLS", "ERR FEATURE-NOT-CONFIGURED\n"},
      {"REBOOT", "ERR UNKNOWN-COMMAND\n"},
      {"LOGIN mainsguard", "ERR USERNAME-REQUIRED\n"},
      {"PRIMARY mainsguard", "ERR USERNAME-REQUIRED\n"},
      {"FSD mainsguard", "ERR USERNAME-REQUIRED\n"},
      {"", ""},
      {"   \t ", ""},
      // Bad bytes and broken quoting never reach a look-up.
      {"GET VAR \"mainsguard ups.status", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR mainsguard ups.status\\", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR mainsguard ups.st\xC3\xA4tus", "ERR INVALID-ARGUMENT\n"},
      {"GET VAR mainsguard ups.status\x1b", "ERR INVALID-ARGUMENT\n"},
  };
  // Every request gets a new connection, because a client keeps its user name and password: the
  // USERNAME-REQUIRED rows hold only for one that has sent neither.
  for (const auto& c : cases) {
    const int id = engine_.Open("198.51.100.1");
    EXPECT_EQ(engine_.Handle(id, c.request).text, c.reply) << "request: " << c.request;
    engine_.Close(id);
  }
  // An embedded NUL (the C-string table cannot carry it).
  EXPECT_EQ(engine_.Handle(client_, std::string_view("GET VAR mainsguard\0x ups.status", 31)).text,
            "ERR INVALID-ARGUMENT\n");
}

TEST_F(EngineTest, ListVarQuotesEveryValueAndEndsTheList) {
  const std::string list = Say({"LIST VAR mainsguard"});
  // rfind with position 0 can match only at the start, so this means "begins with".
  EXPECT_EQ(list.rfind("BEGIN LIST VAR mainsguard\n", 0), 0u);
  EXPECT_NE(list.find("VAR mainsguard ups.status \"OL\"\n"), std::string::npos);
  EXPECT_NE(list.find("VAR mainsguard device.mfr \"mainsguard\"\n"), std::string::npos);
  EXPECT_NE(list.find("VAR mainsguard mainsguard.note \"say \\\"hi\\\" \\\\ bye\"\n"), std::string::npos);
  // The closing line is 24 characters long with its newline, so nothing may follow it.
  EXPECT_EQ(list.substr(list.size() - 24), "END LIST VAR mainsguard\n");
}

// NUT's own clients (the web status page, upslog) read the identity under
// the ups.* names and show "not supported" without them; drivers publish
// the same values under device.* too.
TEST_F(EngineTest, IdentityIsServedUnderTheUpsAndTheDeviceNames) {
  for (const char* what : {"mfr", "model"}) {
    SCOPED_TRACE(what);
    const std::string ups = std::string("ups.") + what;
    const std::string device = std::string("device.") + what;
    // The joined string lives until the end of this full expression, so the view that Say receives
    // stays valid during the call.
    const std::string upsValue = Say({"GET VAR mainsguard " + ups});
    const std::string deviceValue = Say({"GET VAR mainsguard " + device});
    // Stops the test on an error reply, which has no quote for the next line to cut at.
    ASSERT_EQ(upsValue.rfind("VAR mainsguard " + ups + " \"", 0), 0u) << upsValue;
    // The replies differ in the variable name, so only the part from the first quote on, the
    // value, is compared.
    EXPECT_EQ(upsValue.substr(upsValue.find('"')), deviceValue.substr(deviceValue.find('"')));
    // A variable without a description of its own is answered with this fallback text, so being
    // different from it proves that one exists.
    EXPECT_NE(Say({"GET DESC mainsguard " + ups}), "DESC mainsguard " + ups + " \"Description unavailable\"\n");
    EXPECT_EQ(Say({"GET TYPE mainsguard " + ups}).rfind("TYPE mainsguard " + ups + " STRING:", 0), 0u);
    EXPECT_NE(Say({"LIST VAR mainsguard"}).find("VAR mainsguard " + ups + " "), std::string::npos);
  }
}

TEST_F(EngineTest, StatusFollowsTheLinesAndFsd) {
  struct Case {
    bool onBattery, lowBattery, fsd;
    const char* status;
  };
  // The row with FSD stands last because nothing here takes the flag back: any row after it would
  // show FSD too. The words come in a fixed order, with FSD first, then OL or OB, then LB.
  const Case cases[] = {
      {false, false, false, "OL"},     {true, false, false, "OB"},
      {true, true, false, "OB LB"},    {false, true, false, "OL LB"},
      {true, true, true, "FSD OB LB"},
  };
  for (const auto& c : cases) {
    // Update changes the two line states in place and leaves the fixture's other values, stale
    // among them, as they were.
    status_.Update([&](UpsStatus& s) {
      s.onBattery = c.onBattery;
      s.lowBattery = c.lowBattery;
    });
    if (c.fsd) engine_.SetForcedShutdown();
    EXPECT_EQ(Say({"GET VAR mainsguard ups.status"}),
              std::string("VAR mainsguard ups.status \"") + c.status + "\"\n");
  }
}

TEST_F(EngineTest, StaleDataRefusesReadsButNotTheUpsList) {
  status_.Update([](UpsStatus& s) { s.stale = true; });
  EXPECT_EQ(Say({"GET VAR mainsguard ups.status"}), "ERR DATA-STALE\n");
  EXPECT_EQ(Say({"LIST VAR mainsguard"}), "ERR DATA-STALE\n");
  // Whether a variable exists is decided before the age of the data, so an unknown name gets the
  // same error as with fresh data.
  EXPECT_EQ(Say({"GET VAR mainsguard ups.load"}), "ERR VAR-NOT-SUPPORTED\n");
  EXPECT_NE(Say({"LIST UPS"}).find("UPS mainsguard"), std::string::npos);
  // Fresh data is served again on the same connection; the client need not reconnect.
  status_.Update([](UpsStatus& s) { s.stale = false; });
  EXPECT_EQ(Say({"GET VAR mainsguard ups.status"}), "VAR mainsguard ups.status \"OL\"\n");
}

TEST_F(EngineTest, LoginNeedsAKnownUserWithTheRightPassword) {
  struct Case {
    std::vector<std::string_view> lines;
    const char* last;
    int logins;
  };
  // USERNAME and PASSWORD are only stored, in either order, and are checked when LOGIN or PRIMARY
  // needs them. A wrong password and an unknown user get the same reply, so it does not tell which
  // names exist. "pas" and "passs" rule out a comparison that stops at the shorter text. PRIMARY
  // is granted without a LOGIN and adds no login, and a repeated LOGIN is refused without being
  // counted twice.
  const Case cases[] = {
      {{"USERNAME mon", "PASSWORD pass", "LOGIN mainsguard"}, "OK\n", 1},
      {{"USERNAME mon", "PASSWORD pass", "LOGIN mainsguard", "LOGIN mainsguard"}, "ERR ALREADY-LOGGED-IN\n", 1},
      {{"USERNAME mon", "LOGIN mainsguard"}, "ERR PASSWORD-REQUIRED\n", 0},
      {{"PASSWORD pass", "LOGIN mainsguard"}, "ERR USERNAME-REQUIRED\n", 0},
      {{"USERNAME mon", "PASSWORD pas", "LOGIN mainsguard"}, "ERR ACCESS-DENIED\n", 0},
      {{"USERNAME mon", "PASSWORD passs", "LOGIN mainsguard"}, "ERR ACCESS-DENIED\n", 0},
      {{"USERNAME ghost", "PASSWORD pass", "LOGIN mainsguard"}, "ERR ACCESS-DENIED\n", 0},
      {{"USERNAME mon", "PASSWORD pass", "LOGIN other"}, "ERR UNKNOWN-UPS\n", 0},
      {{"USERNAME nobody", "PASSWORD x", "LOGIN mainsguard"}, "ERR ACCESS-DENIED\n", 0},
      {{"USERNAME boss", "PASSWORD \"root pw\"", "LOGIN mainsguard"}, "OK\n", 1},
      {{"USERNAME mon", "USERNAME boss"}, "ERR ALREADY-SET-USERNAME\n", 0},
      {{"PASSWORD a", "PASSWORD b"}, "ERR ALREADY-SET-PASSWORD\n", 0},
      {{"USERNAME mon", "PASSWORD pass", "LOGIN"}, "ERR INVALID-ARGUMENT\n", 0},
      // Secondaries may not take the primary's commands.
      {{"USERNAME mon", "PASSWORD pass", "PRIMARY mainsguard"}, "ERR ACCESS-DENIED\n", 0},
      {{"USERNAME mon", "PASSWORD pass", "LOGIN mainsguard", "FSD mainsguard"}, "ERR ACCESS-DENIED\n", 1},
      {{"USERNAME boss", "PASSWORD \"root pw\"", "PRIMARY mainsguard"}, "OK PRIMARY-GRANTED\n", 0},
      {{"USERNAME boss", "PASSWORD \"root pw\"", "MASTER mainsguard"}, "OK MASTER-GRANTED\n", 0},
      {{"USERNAME boss", "PASSWORD root", "PRIMARY mainsguard"}, "ERR ACCESS-DENIED\n", 0},
  };
  for (const auto& c : cases) {
    const int id = engine_.Open("203.0.113.5");
    std::string last;
    for (auto l : c.lines) last = engine_.Handle(id, l).text;
    EXPECT_EQ(last, c.last) << "after " << c.lines.back();
    EXPECT_EQ(engine_.NumLogins(), c.logins) << "after " << c.lines.back();
    // No row may set FSD, not even the one where a secondary that is logged in asks for it.
    EXPECT_FALSE(engine_.ForcedShutdown());
    engine_.Close(id);
    // Closing has to bring the count back to 0, or the logins expected in the next row would be
    // off by one.
    EXPECT_EQ(engine_.NumLogins(), 0);
  }
}

TEST_F(EngineTest, LoginsAreCountedAndListedUntilLogoutOrClose) {
  const int a = engine_.Open("192.0.2.10");
  const int b = engine_.Open("2001:db8::1");
  for (int id : {a, b}) Say({"USERNAME mon", "PASSWORD pass", "LOGIN mainsguard"}, id);
  // The fixture's client asks without having logged in. That needs no login, and the asker is not
  // counted: 2, not 3.
  EXPECT_EQ(Say({"GET NUMLOGINS mainsguard"}), "NUMLOGINS mainsguard 2\n");
  EXPECT_EQ(Say({"LIST CLIENT mainsguard"}),
            "BEGIN LIST CLIENT mainsguard\nCLIENT mainsguard 192.0.2.10\n"
            "CLIENT mainsguard 2001:db8::1\nEND LIST CLIENT mainsguard\n");
  // LOGOUT only asks for the connection to be closed, through the reply's close flag; it is the
  // caller that then has to call Close.
  const Reply bye = engine_.Handle(a, "LOGOUT");
  EXPECT_EQ(bye.text, "OK Goodbye\n");
  EXPECT_TRUE(bye.close);
  engine_.Close(a);  // the server closes after the goodbye
  EXPECT_EQ(engine_.NumLogins(), 1);
  engine_.Close(b);  // a dropped connection counts as a logout
  EXPECT_EQ(Say({"GET NUMLOGINS mainsguard"}), "NUMLOGINS mainsguard 0\n");
  EXPECT_TRUE(engine_.Handle(a, "NETVER").close) << "a closed client id is refused";
}

TEST(EngineFsd, APrimarySetsFsdOnceAndTheListenerHearsIt) {
  SharedUpsStatus status;
  status.Update([](UpsStatus& s) { s.stale = false; s.onBattery = true; });
  // The listener refers to this counter, so it is declared before the engine and outlives it.
  int heard = 0;
  EngineOptions o;
  o.users = TestUsers();
  o.onRemoteForcedShutdown = [&] { ++heard; };
  Engine engine(o, status);
  const int p = engine.Open("192.0.2.1");
  for (auto l : {"USERNAME boss", "PASSWORD \"root pw\"", "PRIMARY mainsguard"}) engine.Handle(p, l);
  // A wrong UPS name must not reach the listener either: the count of 1 checked below would
  // otherwise be 2.
  EXPECT_EQ(engine.Handle(p, "FSD other").text, "ERR UNKNOWN-UPS\n");
  EXPECT_EQ(engine.Handle(p, "FSD mainsguard").text, "OK FSD-SET\n");
  // Repeating FSD is harmless for the client, which gets the same OK, but the listener is called
  // only when the flag is first set.
  EXPECT_EQ(engine.Handle(p, "FSD mainsguard").text, "OK FSD-SET\n");
  EXPECT_EQ(heard, 1);
  // The flag belongs to the engine and not to the connection that set it, so a second client that
  // never gave a name or password sees FSD in front of the battery state.
  const int reader = engine.Open("192.0.2.2");
  EXPECT_EQ(engine.Handle(reader, "GET VAR mainsguard ups.status").text,
            "VAR mainsguard ups.status \"FSD OB\"\n");
}

}  // namespace
}  // namespace mg::nut
