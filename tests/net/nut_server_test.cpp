// The TCP server on loopback: real sockets, small limits so that each
// bound is reached in a fraction of a second.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>

#include "net/nut_server.h"
#include "nut_client.h"

namespace mg::nut {
namespace {

// Drives the server over real loopback sockets and checks what clients get back. StartServer comes
// first in a test: it publishes a fresh status, builds the engine on it and the server on the
// engine, and keeps the first port for the TestClients to connect to. Status and engine stay in
// the test's hands, so a test can change the line state behind the server's back and compare the
// engine's login count with what clients are told. The tests after the fixture's own cover the
// poll timeout, start errors and address parsing.
class ServerTest : public ::testing::Test {
 protected:
  void StartServer(ServerOptions o = {}) {
    UpsStatus s;
    // With stale left set, queries for ups.status would get ERR DATA-STALE instead of "OL".
    s.stale = false;
    status_.Publish(s);
    EngineOptions eo;
    eo.users = {{"mon", "pass", Right::kSecondary}};
    engine_ = std::make_unique<Engine>(eo, status_);
    // Port 0 lets the system pick a free port, so test runs do not collide; the number is known
    // only after Start, through Ports().
    if (o.listen.empty()) o.listen = {"127.0.0.1:0"};
    server_ = std::make_unique<Server>(*engine_, o);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    port_ = server_->Ports().at(0);
  }
  // The server takes its options when it is constructed, so a test changes single limits in the
  // returned copy before calling StartServer.
  static ServerOptions Tight() {
    ServerOptions o;
    o.idleTimeoutMs = 300;
    o.maxClients = 4;
    o.maxLineLength = 512;
    return o;
  }
  // The name and password must match the one user set up in StartServer. The function returns void
  // because the ASSERT macros need that.
  void Login(TestClient& c) {
    ASSERT_EQ(c.Ask("USERNAME mon"), "OK\n");
    ASSERT_EQ(c.Ask("PASSWORD pass"), "OK\n");
    ASSERT_EQ(c.Ask("LOGIN mainsguard"), "OK\n");
  }

  // Destruction runs in reverse order: the server goes before the engine it refers to, and the
  // engine before the status it was built on.
  SharedUpsStatus status_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
};

TEST_F(ServerTest, ServesIpv4AndIpv6LoopbackOnEveryAddressGiven) {
  ServerOptions o;
  o.listen = {"127.0.0.1:0", "[::1]:0"};
  StartServer(o);
  ASSERT_EQ(server_->Ports().size(), 2u);
  TestClient v4("127.0.0.1", server_->Ports()[0]);
  TestClient v6("::1", server_->Ports()[1]);
  ASSERT_TRUE(v4.Connected());
  ASSERT_TRUE(v6.Connected());
  EXPECT_EQ(v4.Ask("GET VAR mainsguard ups.status"), "VAR mainsguard ups.status \"OL\"\n");
  Login(v6);
  // Ask yields just the first line of the list here; the remaining lines are collected by the
  // ReadUntil that follows.
  EXPECT_EQ(v4.Ask("LIST CLIENT mainsguard"), "BEGIN LIST CLIENT mainsguard\n");
  EXPECT_EQ(v4.ReadUntil("END LIST CLIENT mainsguard\n"), "CLIENT mainsguard ::1\nEND LIST CLIENT mainsguard\n");
  // A line change is visible to the very next query.
  status_.Update([](UpsStatus& s) { s.onBattery = true; });
  EXPECT_EQ(v6.Ask("GET VAR mainsguard ups.status"), "VAR mainsguard ups.status \"OB\"\n");
  EXPECT_EQ(v6.Ask("LOGOUT"), "OK Goodbye\n");
  EXPECT_TRUE(v6.ClosedWithin(1000));
  EXPECT_EQ(v4.Ask("GET NUMLOGINS mainsguard"), "NUMLOGINS mainsguard 0\n");
}

TEST_F(ServerTest, RequestsSplitAcrossPacketsOrSentTogetherAreAnsweredInOrder) {
  StartServer();
  TestClient c("127.0.0.1", port_);
  c.Send("GET VAR mains");
  // The pause makes it likely that the server reads the unfinished name "mains" on its own and has
  // to keep it until the rest comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // This packet completes the first request with CRLF and carries two more ended by LF alone, so
  // both line endings are covered. "VER x" fails for its extra argument, which gives a distinct
  // last reply to read up to.
  c.Send("guard ups.status\r\nNETVER\nVER x\n");
  EXPECT_EQ(c.ReadUntil("ERR INVALID-ARGUMENT\n"),
            "VAR mainsguard ups.status \"OL\"\n1.3\nERR INVALID-ARGUMENT\n");
  // A client that sends its lines and half-closes still gets its answers.
  TestClient h("127.0.0.1", port_);
  h.Send("NETVER\nGET NUMLOGINS mainsguard\n");
  h.HalfClose();
  EXPECT_EQ(h.ReadUntil("NUMLOGINS mainsguard 0\n"), "1.3\nNUMLOGINS mainsguard 0\n");
  EXPECT_TRUE(h.ClosedWithin(1000));
}

TEST_F(ServerTest, HostileSessionsGetTheirErrorOrAreDisconnectedInBoundedTime) {
  ServerOptions o = Tight();
  o.idleTimeoutMs = 1500;  // well apart from the prompt closes below
  StartServer(o);
  enum Outcome { kServed, kClosedAtOnce, kClosedWhenIdle };
  struct Case {
    const char* name;
    std::string send;
    std::string reply;  // expected first reply ("" for none)
    Outcome outcome;
  };
  // The limit is 512 bytes without the LF: "GET VAR mainsguard " has 19, so 493 more make exactly
  // 512, and that line still reaches the engine, which merely does not know the variable. With 8 +
  // 600 = 608 bytes the line is over the limit and ends the session. The explicit length 8 keeps
  // the NUL in the string, which would otherwise stop at "NETVER".
  const Case cases[] = {
      {"too long a line", "GET VAR " + std::string(600, 'a') + "\nNETVER\n", "ERR INVALID-ARGUMENT\n",
       kClosedAtOnce},
      {"too long without LF", std::string(5000, 'x'), "ERR INVALID-ARGUMENT\n", kClosedAtOnce},
      {"never speaks", "", "", kClosedWhenIdle},
      {"partial line, then silence", "GET VAR mainsguard", "", kClosedWhenIdle},
      {"non-ASCII bytes", "GET VAR \xff\xfe mainsguard\n", "ERR INVALID-ARGUMENT\n", kServed},
      {"NUL byte", std::string("NETVER\0\n", 8), "ERR INVALID-ARGUMENT\n", kServed},
      {"unknown command", "SHUTDOWN now\n", "ERR UNKNOWN-COMMAND\n", kServed},
      {"longest line allowed", "GET VAR mainsguard " + std::string(512 - 19, 'v') + "\n",
       "ERR VAR-NOT-SUPPORTED\n", kServed},
  };
  // The idle cases idle side by side while the others run: their clients
  // connect first and are checked last.
  struct Idling {
    // Points into the cases array, which outlives the vector.
    const Case* c;
    std::unique_ptr<TestClient> client;
    std::chrono::steady_clock::time_point start;
  };
  std::vector<Idling> idling;
  for (const auto& c : cases) {
    if (c.outcome != kClosedWhenIdle) continue;
    // Braces evaluate left to right, so the start time is taken after the client has been
    // constructed.
    idling.push_back({&c, std::make_unique<TestClient>("127.0.0.1", port_), std::chrono::steady_clock::now()});
    ASSERT_TRUE(idling.back().client->Connected()) << c.name;
    if (!c.send.empty()) idling.back().client->Send(c.send);
  }
  for (const auto& c : cases) {
    if (c.outcome == kClosedWhenIdle) continue;
    SCOPED_TRACE(c.name);
    TestClient client("127.0.0.1", port_);
    ASSERT_TRUE(client.Connected());
    const auto start = std::chrono::steady_clock::now();
    if (!c.send.empty()) client.Send(c.send);
    if (!c.reply.empty()) {
      EXPECT_EQ(client.ReadUntil("\n"), c.reply);
    }
    switch (c.outcome) {
      case kServed:
        // A second request shows that the bad line was consumed whole and left nothing behind to
        // spoil the next one.
        EXPECT_EQ(client.Ask("NETVER"), "1.3\n") << "still served after the error";
        break;
      case kClosedAtOnce:
        EXPECT_TRUE(client.ClosedWithin(1000));
        // 1400 ms is below the idle timeout of 1500 ms, so a close caused by idling could not
        // pass.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400))
            << "closed for the line, not for idling";
        break;
      case kClosedWhenIdle:  // below
        break;
    }
  }
  for (Idling& i : idling) {
    SCOPED_TRACE(i.c->name);
    EXPECT_TRUE(i.client->ClosedWithin(3000));
    // The clock started just after the connection was made, so the bound sits 100 ms under the
    // 1500 ms timeout.
    EXPECT_GE(std::chrono::steady_clock::now() - i.start, std::chrono::milliseconds(1400));
  }
}

TEST_F(ServerTest, AFloodingClientDoesNotHoldUpOthers) {
  StartServer(Tight());
  TestClient flood("127.0.0.1", port_);
  std::string burst;
  // One burst is 2000 lines of 20 bytes, 40,000 bytes; twenty bursts make 800,000 bytes of
  // requests, each asking for a whole list.
  for (int i = 0; i < 2000; ++i) burst += "LIST VAR mainsguard\n";
  std::thread writer([&] {
    for (int i = 0; i < 20; ++i)
      if (!flood.Send(burst)) break;  // never reads a reply
  });
  TestClient other("127.0.0.1", port_);
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(other.Ask("GET VAR mainsguard ups.status"), "VAR mainsguard ups.status \"OL\"\n");
  // The bound is generous: under the sanitizers the server works through
  // the flood several times slower, and what counts is that it ends.
  EXPECT_TRUE(flood.ClosedWithin(10000)) << "a client that never reads is dropped once idle";
  // The thread uses flood and burst by reference, so it must end before they go out of scope. Once
  // the connection is dropped, a failing Send breaks its loop.
  writer.join();
}

TEST_F(ServerTest, ClientLimitPushesOutIdleStrangersButKeepsLoggedInSecondaries) {
  StartServer(Tight());  // 4 clients at most
  auto a = std::make_unique<TestClient>("127.0.0.1", port_);
  auto b = std::make_unique<TestClient>("127.0.0.1", port_);
  Login(*a);
  Login(*b);
  TestClient idle1("127.0.0.1", port_);
  ASSERT_EQ(idle1.Ask("NETVER"), "1.3\n");
  // Sets the two strangers' last activity apart, so that idle1 is clearly the one silent for
  // longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  TestClient idle2("127.0.0.1", port_);
  ASSERT_EQ(idle2.Ask("NETVER"), "1.3\n");
  // A fifth: the longest-idle stranger (idle1) makes room.
  TestClient fifth("127.0.0.1", port_);
  EXPECT_EQ(fifth.Ask("NETVER"), "1.3\n");
  EXPECT_TRUE(idle1.ClosedWithin(500));
  EXPECT_EQ(engine_->NumLogins(), 2);
  // With everyone else logged in, a newcomer is turned away instead.
  Login(fifth);
  Login(idle2);
  TestClient sixth("127.0.0.1", port_);
  EXPECT_TRUE(sixth.ClosedWithin(500));
  EXPECT_EQ(engine_->NumLogins(), 4);
  EXPECT_EQ(a->Ask("GET NUMLOGINS mainsguard"), "NUMLOGINS mainsguard 4\n");
}

TEST_F(ServerTest, AThousandIdleConnectionsNeverStarveTheServer) {
  ServerOptions o = Tight();
  o.maxClients = 16;
  o.idleTimeoutMs = 5000;  // the secondary stays quiet while the crowd connects
  StartServer(o);
  TestClient sec("127.0.0.1", port_);
  Login(sec);
  // The clients live in this process too: make room for their descriptors.
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // A process may raise its soft limit up to the hard limit without extra rights, hence the min.
  lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
  setrlimit(RLIMIT_NOFILE, &lim);
  // Leaves 100 descriptors for the server's side and everything else open: a limit of 1024 gives
  // 924 clients, 4096 gives the full 1000.
  const int count = static_cast<int>(std::min<rlim_t>(1000, lim.rlim_cur - 100));
  std::vector<std::unique_ptr<TestClient>> idle;
  // Kept in the vector so that the clients' ends stay open until the test is over.
  for (int i = 0; i < count; ++i) idle.push_back(std::make_unique<TestClient>("127.0.0.1", port_));
  EXPECT_EQ(sec.Ask("GET VAR mainsguard ups.status"), "VAR mainsguard ups.status \"OL\"\n");
  EXPECT_LE(server_->Connections(), 16);
  EXPECT_EQ(engine_->NumLogins(), 1);
}

// The loop sleeps until something is due: an idle server with no client
// does not wake at all, and one with quiet clients wakes only when the
// first of them has been silent too long.
TEST(ServerWait, PollWaitsUntilTheNextDeadlineOrForever) {
  constexpr std::int64_t kNone = INT64_MAX;
  const struct {
    const char* name;
    bool work;
    std::int64_t now, deadline;
    // In poll's terms: -1 waits without limit, 0 returns at once. A passed deadline (4000 - 5000)
    // must therefore become 0, since a negative difference would mean waiting forever. Otherwise
    // it is the difference, 65001 - 5000 = 60001, capped at INT_MAX because poll takes an int.
    int expected;
  } cases[] = {
      {"nothing due: no time limit", false, 5000, kNone, -1},
      {"a client's idle deadline a minute away", false, 5000, 65001, 60001},
      {"deadline 1 ms away", false, 5000, 5001, 1},
      {"deadline passed", false, 5000, 4000, 0},
      {"work waiting", true, 5000, kNone, 0},
      {"work waiting before a deadline", true, 5000, 65001, 0},
      {"deadline past what poll takes", false, 0, kNone - 1, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PollTimeoutMs(c.work, c.now, c.deadline), c.expected);
  }
}

TEST(ServerStart, ReportsAnAddressThatCannotBeUsed) {
  SharedUpsStatus status;
  Engine engine({}, status);
  // Stays alive through the loop below and so keeps its port occupied.
  Server first(engine, {.listen = {"127.0.0.1:0"}});
  std::string error;
  ASSERT_TRUE(first.Start(error)) << error;
  const std::string busy = "127.0.0.1:" + std::to_string(first.Ports()[0]);
  struct Case {
    std::vector<std::string> listen;
    const char* errorPart;
  };
  // The second row has a usable address before the busy one: a single failure makes the whole
  // Start fail. The last two rows use an address range reserved for documentation and a top-level
  // name reserved never to resolve.
  const Case cases[] = {
      {{busy}, "in use"},
      {{"127.0.0.1:0", busy}, "in use"},
      {{"192.0.2.1:0"}, "listening on 192.0.2.1"},
      {{"no-such-host.invalid:1"}, "no-such-host.invalid"},
  };
  for (const auto& c : cases) {
    Server s(engine, {.listen = c.listen});
    // Otherwise the message of the row before could satisfy the search.
    error.clear();
    EXPECT_FALSE(s.Start(error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

TEST(ListenAddress, AcceptsHostPortAndBracketedIpv6) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // Without a port, 3493 is used. A bare "::1" is refused because its colons cannot be told from
  // the one before a port, so IPv6 needs brackets. Port 0 is allowed, 65536 is one too many. Host
  // and port in the failing rows are not compared.
  const Case cases[] = {
      {"127.0.0.1:3500", true, "127.0.0.1", 3500},
      {"127.0.0.1", true, "127.0.0.1", 3493},
      {"localhost:0", true, "localhost", 0},
      {"[::1]:3494", true, "::1", 3494},
      {"[::]", true, "::", 3493},
      {"::1", false, "", 0},
      {"[::1", false, "", 0},
      {"[::1]x", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:-1", false, "", 0},
      {":3493", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string host, error;
    // No row expects -7, so a parser that forgot to set the port would be noticed.
    int port = -7;
    EXPECT_EQ(ParseListenAddress(c.text, host, port, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace mg::nut
