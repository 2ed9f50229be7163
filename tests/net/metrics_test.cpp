// The metrics page and its HTTP endpoint: the page from a registry on a
// clock of the test's own, the requests answered by Http directly, and the
// bounds through a real server on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/metrics.h"
#include "nut_client.h"

namespace mg::metrics {
namespace {

using nut::TestClient;

// A registry on a clock the test moves.
struct Clocked {
  std::int64_t now = 1000;
  // The lambda holds this, so a Clocked has to stay where it was built: a copied callback would go
  // on reading the first object's now.
  Registry registry{[this] { return now; }};
};

bool Has(const std::string& page, const std::string& line) {
  // The newline on each side makes this a whole-line match, so "mainsguard_connected 1" is not
  // found inside "mainsguard_connected 10". The second test covers the page's first line, which
  // has no newline before it.
  return page.find("\n" + line + "\n") != std::string::npos || page.rfind(line + "\n", 0) == 0;
}

TEST(MetricsPage, AFreshMonitorShowsEveryMetricAtZero) {
  Clocked c;
  const std::string page = c.registry.Exposition();
  for (const char* name : {"mainsguard_connected", "mainsguard_mains_present", "mainsguard_critical",
                           "mainsguard_shutdown_countdown_seconds", "mainsguard_last_shutdown_timestamp_seconds"}) {
    EXPECT_TRUE(Has(page, std::string("# TYPE ") + name + " gauge")) << name;
    EXPECT_TRUE(Has(page, std::string(name) + " 0")) << name;
  }
  // Every counter from the start, so that rate() has a first sample.
  EXPECT_TRUE(Has(page, "# TYPE mainsguard_events_total counter"));
  // Walking kEventNames itself puts a newly added event under this check without a change here.
  for (std::string_view e : kEventNames)
    EXPECT_TRUE(Has(page, "mainsguard_events_total{event=\"" + std::string(e) + "\"} 0")) << e;
  EXPECT_TRUE(Has(page, "# TYPE mainsguard_exchange_duration_seconds histogram"));
  EXPECT_TRUE(Has(page, "mainsguard_exchange_duration_seconds_bucket{le=\"+Inf\"} 0"));
  EXPECT_TRUE(Has(page, "mainsguard_exchange_duration_seconds_count 0"));
  // Each metric is introduced by its HELP line.
  EXPECT_EQ(page.rfind("# HELP mainsguard_connected ", 0), 0u);
}

TEST(MetricsPage, ShowsTheStateCountsAndExchangesAsSet) {
  Clocked c;
  c.registry.SetLines(true, false, true);
  // The expected line spells out all ten digits, so a page that printed this value in exponent
  // form would fail.
  c.registry.SetLastShutdown(1797000000);
  c.registry.Count("mains-failed");
  c.registry.Count("mains-failed");
  c.registry.Count("program-run");
  c.registry.Count("no-such-event");  // ignored
  // On a bucket's bound, just above it, and beyond the last.
  for (std::int64_t ms : {100, 101, 60000}) c.registry.ObserveExchange(ms);
  const std::string page = c.registry.Exposition();
  // Buckets are cumulative and their bounds inclusive: 100 ms counts from le="0.1" on, 101 ms from
  // le="0.25" on, and 60000 ms only in +Inf. That gives 0, 1, 2, 2 and 3 for the buckets listed.
  // The sum is in seconds: (100 + 101 + 60000) / 1000 = 60.201.
  for (const char* line : {
           "mainsguard_connected 1",
           "mainsguard_mains_present 0",
           "mainsguard_critical 1",
           "mainsguard_last_shutdown_timestamp_seconds 1797000000",
           "mainsguard_events_total{event=\"mains-failed\"} 2",
           "mainsguard_events_total{event=\"program-run\"} 1",
           "mainsguard_events_total{event=\"mains-returned\"} 0",
           "mainsguard_exchange_duration_seconds_bucket{le=\"0.05\"} 0",
           "mainsguard_exchange_duration_seconds_bucket{le=\"0.1\"} 1",
           "mainsguard_exchange_duration_seconds_bucket{le=\"0.25\"} 2",
           "mainsguard_exchange_duration_seconds_bucket{le=\"10\"} 2",
           "mainsguard_exchange_duration_seconds_bucket{le=\"+Inf\"} 3",
           "mainsguard_exchange_duration_seconds_sum 60.201",
           "mainsguard_exchange_duration_seconds_count 3",
       })
    EXPECT_TRUE(Has(page, line)) << line << "\n" << page;
  // An unknown name must not create a label of its own either, or callers could grow the page
  // without limit.
  EXPECT_EQ(page.find("no-such-event"), std::string::npos);
}

TEST(MetricsPage, TheCountdownRunsDownOnTheClockAndStopsAtZero) {
  Clocked c;
  c.registry.SetCountdown(30000);
  EXPECT_TRUE(Has(c.registry.Exposition(), "mainsguard_shutdown_countdown_seconds 30"));
  // No SetCountdown call comes between the pages, so the value has to be worked out from the clock
  // at each Exposition: 30000 - 10500 = 19500 ms, rounded up to 20 s.
  c.now += 10500;  // 19.5 s left: a second not yet over counts
  EXPECT_TRUE(Has(c.registry.Exposition(), "mainsguard_shutdown_countdown_seconds 20"));
  c.now += 60000;  // overdue: never negative
  EXPECT_TRUE(Has(c.registry.Exposition(), "mainsguard_shutdown_countdown_seconds 0"));
  // The overdue countdown already reads 0, so a new one is started first; otherwise calling it off
  // would show no change.
  c.registry.SetCountdown(5000);
  c.registry.SetCountdown(0);  // the alarm was called off
  EXPECT_TRUE(Has(c.registry.Exposition(), "mainsguard_shutdown_countdown_seconds 0"));
}

// The answer to `request` (lines as sent, CRLF or LF), from a new
// connection of `http`; empty when it has not answered.
net::LineReply Ask(Http& http, const std::string& request) {
  const int id = http.Open("127.0.0.1");
  net::LineReply reply;
  std::size_t from = 0;
  // Each turn hands over one line without its LF but with any CR, as in "GET /metrics HTTP/1.1\r"
  // and then "\r" for the blank line. Text after the last LF is never sent, and the loop stops at
  // the first reply that asks to close.
  for (std::size_t nl; !reply.close && (nl = request.find('\n', from)) != std::string::npos; from = nl + 1)
    reply = http.Handle(id, std::string_view(request).substr(from, nl - from));
  http.Close(id);
  return reply;
}

// Without a CRLF, find gives npos and the whole text comes back, so an unanswered request yields
// an empty status.
std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

TEST(MetricsHttp, AnswersOnlyGetMetricsAndClosesAfterEachAnswer) {
  Clocked c;
  Http http(c.registry);
  struct Case {
    std::string request;
    std::string status;
  };
  std::string bigHeader = "GET /metrics HTTP/1.1\r\n";
  // A hundred lines of 94 or 95 bytes add up to 9490 bytes. No single line is long, so the 431 has
  // to come from the header as a whole.
  for (int i = 0; i < 100; ++i) bigHeader += "X-Filler-" + std::to_string(i) + ": " + std::string(80, 'x') + "\r\n";
  // The rows also fix which check wins. The path is judged before the method, so POST /other gets
  // 404 and only POST /metrics gets 405. A malformed method such as "G(T" gets 400 rather than
  // 405, and an HTTP version that is not served gets 505 while another protocol name gets 400.
  const Case cases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9617\r\nAccept: */*\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET /metrics HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET /metrics HTTP/1.1\n\n", "HTTP/1.1 200 OK"},  // bare LF
      {"GET /metrics?name[]=x HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
      {"\r\nGET /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},  // a stray CRLF before it
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"GET /metrics/ HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"POST /other HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"GET /metrics HTTP/2.0\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
      {"GET /metrics\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET  /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /metrics FTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /metrics HTTP/1.1 extra\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"G(T /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /metrics HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /metrics HTTP/1.1\r\n: empty name\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {bigHeader + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const Case& k : cases) {
    const net::LineReply r = Ask(http, k.request);
    EXPECT_EQ(StatusLine(r.text), k.status) << k.request.substr(0, 60);
    EXPECT_TRUE(r.close) << k.request.substr(0, 60);
    EXPECT_NE(r.text.find("\r\nConnection: close\r\n"), std::string::npos) << k.request.substr(0, 60);
    // Comparing the two conditions checks both directions: a 405 must name the allowed method, and
    // no other status may carry that header.
    EXPECT_EQ(r.text.find("Allow: GET") != std::string::npos, k.status.find("405") != std::string::npos)
        << k.request.substr(0, 60);
  }
  // Nothing is answered before the header has ended.
  EXPECT_EQ(Ask(http, "GET /metrics HTTP/1.1\r\nHost: x\r\n").text, "");
}

TEST(MetricsHttp, TheMetricsAnswerCarriesThePageWithItsTypeAndLength) {
  Clocked c;
  c.registry.Count("connected");
  Http http(c.registry);
  const std::string r = Ask(http, "GET /metrics HTTP/1.1\r\n\r\n").text;
  const auto bodyAt = r.find("\r\n\r\n") + 4;
  const std::string body = r.substr(bodyAt);
  // The two pages can be equal only because the clock stands still and answering a request changes
  // no metric.
  EXPECT_EQ(body, c.registry.Exposition());
  EXPECT_NE(r.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(r.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
}

TEST(MetricsServer, ServesScrapesOnLoopbackWithinItsBounds) {
  Clocked c;
  ServerOptions o;
  // Port 0 lets the system pick a free port, so parallel runs do not collide; Ports() then tells
  // which one it was.
  o.listen = {"127.0.0.1:0"};
  o.idleTimeoutMs = 300;
  MetricsServer server(c.registry, o);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  const int port = server.Ports().at(0);
  {
    TestClient scrape("127.0.0.1", port);
    scrape.Send("GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // Waiting for a line of the body shows that the page arrived, not just the response header.
    const std::string r = scrape.ReadUntil("mainsguard_exchange_duration_seconds_count 0\n");
    EXPECT_EQ(StatusLine(r), "HTTP/1.1 200 OK");
    EXPECT_TRUE(scrape.ClosedWithin(1000));
  }
  {
    // One line of more than the whole header's bound.
    TestClient flood("127.0.0.1", port);
    // No newline is sent, so the server has to refuse on the bytes received so far instead of
    // waiting for the line to end.
    flood.Send("GET /" + std::string(kMaxHeaderBytes + 100, 'a'));
    EXPECT_EQ(StatusLine(flood.ReadUntil("\r\n")), "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_TRUE(flood.ClosedWithin(1000));
  }
  {
    // A request that never ends is dropped after the read timeout.
    TestClient slow("127.0.0.1", port);
    slow.Send("GET /metrics HTTP/1.1\r\n");
    // The wait is well above the 300 ms idle timeout, to leave room for a slow machine.
    EXPECT_TRUE(slow.ClosedWithin(2000));
  }
}

}  // namespace
}  // namespace mg::metrics
