#pragma once
// The monitor's metrics over HTTP, in the text format Prometheus scrapes
// (version 0.0.4): what the monitor knows of the UPS, counters of the
// changes it has seen, and how long the UPS takes to answer.
//
//   Registry        the values, set on the UI thread, read on the server's
//   Http            the requests: GET /metrics and nothing else
//   MetricsServer   the line server (net/line_server.h) speaking Http
//
// Requests: HTTP/1.0 and 1.1, a request line and headers of at most
// kMaxHeaderBytes together; every answer ends the connection. Another path
// is 404, another method on /metrics 405 (with "Allow: GET"), a request
// that is no HTTP 400, a header too large 431.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/line_server.h"

namespace mg::metrics {

inline constexpr int kDefaultPort = 9617;
inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

// The changes counted by mainsguard_events_total{event=...}.
inline constexpr std::array<std::string_view, 9> kEventNames = {
    "connected",       "connection-lost",   "mains-failed",  "mains-returned",    "critical-began",
    "critical-ended",  "countdown-started", "program-run",   "shutdown-requested"};

// Upper bounds of the exchange duration buckets, in ms.
inline constexpr std::array<std::int64_t, 10> kExchangeBucketsMs = {10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000};

// Thread-safe: setters and Exposition may be called from any thread.
class Registry {
 public:
  // `clockMs`: a monotonic clock the countdown is measured on.
  explicit Registry(std::function<std::int64_t()> clockMs);

  void SetLines(bool connected, bool mainsPresent, bool critical);
  // The critical alarm's countdown: msLeft from now; 0 or less: none runs.
  void SetCountdown(std::int64_t msLeft);
  // The last shutdown this program requested, as Unix seconds; 0: none.
  void SetLastShutdown(std::int64_t unixSeconds);
  // One more of a change of kEventNames (another name is ignored).
  void Count(std::string_view event);
  void ObserveExchange(std::int64_t ms);

  // The whole page: # HELP, # TYPE and samples of every metric.
  std::string Exposition() const;

 private:
  std::function<std::int64_t()> clockMs_;
  mutable std::mutex mutex_;
  bool connected_ = false;
  bool mainsPresent_ = false;
  bool critical_ = false;
  std::int64_t countdownEndsMs_ = 0;  // 0: none runs
  std::int64_t lastShutdown_ = 0;
  std::array<std::uint64_t, kEventNames.size()> events_{};
  std::array<std::uint64_t, kExchangeBucketsMs.size()> buckets_{};  // not cumulative
  std::uint64_t exchanges_ = 0;
  std::int64_t exchangeMsSum_ = 0;
};

// The HTTP side: one request per connection, answered once its header has
// ended. Called on the server's thread only.
class Http : public net::LineService {
 public:
  explicit Http(const Registry& registry) : registry_(registry) {}
  int Open(const std::string& peer) override;
  void Close(int id) override { requests_.erase(id); }
  net::LineReply Handle(int id, std::string_view line) override;
  bool MayPushOut(int) override { return true; }
  std::string LineTooLong() override;

 private:
  struct Request {
    std::string line;  // the request line; empty until it has come
    std::size_t bytes = 0;
    bool badHeader = false;
  };
  std::string Answer(const Request& r) const;

  const Registry& registry_;
  std::map<int, Request> requests_;
  int next_ = 0;
};

struct ServerOptions {
  // As net::LineServerOptions::listen, port 9617; empty: 127.0.0.1:9617.
  std::vector<std::string> listen;
  int maxClients = 16;
  int idleTimeoutMs = 10000;  // a request must have come complete by then
};

class MetricsServer {
 public:
  MetricsServer(const Registry& registry, const ServerOptions& options);
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  bool Start(std::string& error) { return server_.Start(error); }
  void Stop() { server_.Stop(); }
  std::vector<int> Ports() const { return server_.Ports(); }

 private:
  Http http_;
  net::LineServer server_;  // declared last: stopped (destroyed) first
};

}  // namespace mg::metrics
