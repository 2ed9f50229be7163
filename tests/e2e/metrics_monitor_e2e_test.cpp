// The real monitor (mainsguardctl monitor --metrics-listen) serving its
// metrics while the simulator, as its network serial server, moves the
// lines: scraped directly, checked by Debian's promtool, and scraped by a
// real Prometheus server whose query API follows the mains. The critical
// alarm is followed by the metrics and by upsc (NUT's client) in one run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/nut_monitor_rig.h"
#include "tests/net/nut_client.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPromtool = "/usr/bin/promtool";
constexpr const char* kPrometheus = "/usr/bin/prometheus";

// Everything a GET of `target` from 127.0.0.1:port answered, up to the
// close; empty when nothing came within ms.
std::string HttpGet(int port, const std::string& target, int ms = 3000) {
  nut::TestClient c("127.0.0.1", port);
  if (!c.Connected()) return {};
  c.Send("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  return c.ReadUntil(std::string(1, '\0'), ms);
}

std::string Body(const std::string& response) {
  const auto at = response.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// Polls `get` until its text holds every one of `wanted`, at most ms; the
// last text seen.
template <class Get>
std::string PollUntil(Get get, const std::vector<std::string>& wanted, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string seen;
  for (;;) {
    seen = get();
    bool all = true;
    for (const std::string& w : wanted) all = all && seen.find(w) != std::string::npos;
    if (all || std::chrono::steady_clock::now() > end) return seen;
    usleep(100 * 1000);
  }
}

bool HasAll(const std::string& text, const std::vector<std::string>& wanted) {
  for (const std::string& w : wanted)
    if (text.find(w) == std::string::npos) return false;
  return true;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

class MetricsMonitorE2E : public MonitorE2E {
 protected:
  // The port the running monitor says it serves its metrics on; 0 when it
  // does not say so.
  int MetricsPort() {
    const std::string on = "serving metrics on 127.0.0.1:";
    if (!monitor.WaitForErr(on, 20000) || !monitor.WaitForErr("\n", 1000, monitor.SeenErr().find(on))) return 0;
    const std::string& err = monitor.SeenErr();
    return std::stoi(err.substr(err.find(on) + on.size()));
  }
  std::string Scrape(int port) { return Body(HttpGet(port, "/metrics")); }
};

// One critical alarm, followed through both of the monitor's servers at
// once: its metrics count it up to the shutdown and store its time, and
// upsc follows the status to forced shutdown, which waits for nobody since
// no secondary is logged in. (The alarm's own seconds are the cost of each
// rehearsal: one serves both.)
TEST_F(MetricsMonitorE2E, TheCriticalAlarmIsCountedAndNutClientsFollowItToForcedShutdown) {
  if (!HaveUpsc()) GTEST_SKIP() << "nut-client is not installed (./test.sh installs it)";
  const std::string ups = StartMonitor({"--nut-listen", "127.0.0.1:0", "--metrics-listen", "127.0.0.1:0"});
  ASSERT_FALSE(ups.empty()) << monitor.SeenErr();
  const int port = MetricsPort();
  ASSERT_GT(port, 0) << monitor.SeenErr();
  auto scrape = [&] { return Scrape(port); };
  ASSERT_TRUE(HasAll(PollUntil(scrape, {"mainsguard_connected 1\n"}, 15000), {"mainsguard_connected 1\n"}));
  const std::string all = Upsc({ups});
  for (const char* line : {"ups.status: OL\n", "driver.name: mainsguard\n", "ups.firmware: USV 02.07\n",
                           "ups.mfr: mainsguard\n", "ups.model: UPS on a serial line\n",
                           "mainsguard.battery.status: 0\n"})
    EXPECT_NE(all.find(line), std::string::npos) << "upsc: " << line << " in:\n" << all;
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();

  ASSERT_TRUE(Line("mains off"));
  EXPECT_TRUE(UpscSees(ups, "ups.status", "OB\n", 5000)) << "upsc: on battery";
  ASSERT_TRUE(Line("critical on"));
  // The 0-minute alarm runs out after a second, the sequence pauses three:
  // "OB LB" in between, then FSD with no wait, since nobody is logged in.
  EXPECT_TRUE(UpscSees(ups, "ups.status", "OB LB\n", 3000)) << "upsc: low battery";
  EXPECT_TRUE(UpscSees(ups, "ups.status", "FSD OB LB\n", 15000)) << "upsc: forced shutdown\n" << monitor.SeenErr();
  EXPECT_TRUE(ShutdownRequested(5000)) << monitor.SeenErr();
  monitor.WaitForErr("no secondary is logged in", 1000);
  EXPECT_NE(monitor.SeenErr().find("no secondary is logged in"), std::string::npos) << monitor.SeenErr();

  // The shutdown is a dry run: the metrics go on, with the alarm counted.
  const std::vector<std::string> counted = {"mainsguard_critical 1\n",
                                            "mainsguard_events_total{event=\"critical-began\"} 1\n",
                                            "mainsguard_events_total{event=\"countdown-started\"} 1\n",
                                            "mainsguard_events_total{event=\"shutdown-requested\"} 1\n"};
  const std::string page = PollUntil(scrape, counted, 20000);
  ASSERT_TRUE(HasAll(page, counted)) << "metrics:\n" << page << monitor.SeenErr();
  const std::string stamp = "mainsguard_last_shutdown_timestamp_seconds ";
  const auto at = page.find("\n" + stamp);
  ASSERT_NE(at, std::string::npos) << "metrics:\n" << page;
  const long long recorded = std::stoll(page.substr(at + 1 + stamp.size()));
  // Recorded to the second, in local time, just before the request.
  EXPECT_GE(recorded, before - 1) << "metrics:\n" << page;
  EXPECT_LE(recorded, before + 60) << "metrics:\n" << page;
}

// The stored settings that serve the metrics without the option are
// checked with the NUT server's
// (NutMonitorE2E.StoredSettingsServeBothServersWithoutTheOptionsAndTheOptionsWin).

// The metrics scraped directly follow the mains and count their changes,
// and promtool finds the page well formed; meanwhile a real Prometheus
// server, started first, takes the monitor up as its target and its query
// API follows the mains too. Prometheus takes up new targets only on its
// own five-second tick after it started, so the direct scrapes run within
// that wait.
TEST_F(MetricsMonitorE2E, ScrapesFollowTheMainsDirectlyAndThroughAPrometheusServer) {
  const bool withPrometheus = access(kPrometheus, X_OK) == 0;
  const int port = FreeLoopbackPort();
  int web = FreeLoopbackPort();
  while (web == port && web > 0) web = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  ASSERT_GT(web, 0);
  WriteFile(temp.Path() / "prometheus.yml",
            "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
            "scrape_configs:\n  - job_name: mainsguard\n    static_configs:\n"
            "      - targets: ['127.0.0.1:" + std::to_string(port) + "']\n",
            0600);
  ChildProcess prometheus;
  prometheus.CaptureErr();
  prometheus.NullInput();
  if (withPrometheus) {
    ASSERT_TRUE(prometheus.Start(kPrometheus, {"--config.file=" + (temp.Path() / "prometheus.yml").string(),
                                               "--storage.tsdb.path=" + (temp.Path() / "tsdb").string(),
                                               "--web.listen-address=127.0.0.1:" + std::to_string(web)}));
  }
  const std::string address = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(monitor.Start(MG_CTL_PATH, {"--root", root(), "monitor", "--metrics-listen", address}, Env()));
  ASSERT_EQ(MetricsPort(), port) << monitor.SeenErr();

  // Scraped directly.
  auto scrape = [&] { return Scrape(port); };
  const std::string first = PollUntil(scrape, {"mainsguard_connected 1\n", "mainsguard_mains_present 1\n"}, 15000);
  ASSERT_TRUE(HasAll(first, {"mainsguard_connected 1\n", "mainsguard_mains_present 1\n",
                             "mainsguard_events_total{event=\"connected\"} 1\n",
                             "mainsguard_events_total{event=\"mains-failed\"} 0\n", "mainsguard_critical 0\n"}))
      << first << monitor.SeenErr();

  ASSERT_TRUE(Line("mains off"));
  const std::vector<std::string> failed = {"mainsguard_mains_present 0\n",
                                           "mainsguard_events_total{event=\"mains-failed\"} 1\n"};
  const std::string off = PollUntil(scrape, failed, 10000);
  EXPECT_TRUE(HasAll(off, failed)) << off << monitor.SeenErr();

  ASSERT_TRUE(Line("mains on"));
  const std::vector<std::string> back = {"mainsguard_mains_present 1\n",
                                         "mainsguard_events_total{event=\"mains-returned\"} 1\n",
                                         "mainsguard_events_total{event=\"mains-failed\"} 1\n"};
  const std::string on = PollUntil(scrape, back, 10000);
  EXPECT_TRUE(HasAll(on, back)) << on << monitor.SeenErr();

  // Anything but GET /metrics is refused.
  EXPECT_EQ(HttpGet(port, "/").substr(0, 22), "HTTP/1.1 404 Not Found");

  if (access(kPromtool, X_OK) != 0)
    GTEST_SKIP() << "promtool is not installed (package prometheus; ./test.sh installs it)";
  const fs::path page = temp.Path() / "scrape.txt";
  WriteFile(page, on, 0600);
  ChildProcess check;
  check.CaptureErr();
  check.NullInput();
  ASSERT_TRUE(check.Start("/bin/sh", {"-c", std::string(kPromtool) + " check metrics < '" + page.string() + "'"}));
  // Non-zero for a page it cannot parse and for a lint problem.
  EXPECT_EQ(check.Wait(30000), 0) << "promtool: " << check.Seen() << check.SeenErr();

  // Through the Prometheus server's query API, the mains present again.
  if (!withPrometheus) GTEST_SKIP() << "prometheus is not installed (./test.sh installs it)";
  auto query = [&] { return Body(HttpGet(web, "/api/v1/query?query=mainsguard_mains_present")); };
  // The instant vector's value: [time, "1"].
  const std::string present = PollUntil(query, {"\"status\":\"success\"", "\"1\"]"}, 30000);
  ASSERT_TRUE(HasAll(present, {"\"status\":\"success\"", "\"1\"]"}))
      << "prometheus: " << present << prometheus.SeenErr();

  ASSERT_TRUE(Line("mains off"));
  const std::string failedThere = PollUntil(query, {"\"0\"]"}, 15000);
  EXPECT_NE(failedThere.find("\"0\"]"), std::string::npos) << "prometheus: " << failedThere << prometheus.SeenErr();
  prometheus.Signal(SIGTERM);
  EXPECT_EQ(prometheus.Wait(20000), 0) << prometheus.SeenErr();
}

}  // namespace
}  // namespace mg
