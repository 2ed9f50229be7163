/*
 * Keeps the monitor's values in a Registry and renders them as a text page for HTTP clients.
 * Setters and Exposition share one mutex, so a page shows a single moment. Http gathers each
 * connection's request line and header checks under its id; the blank line that ends the header
 * makes Answer either refuse the request or render the page. Each reply closes its connection, so
 * no state passes from one request to the next.
 */
#include "net/metrics.h"

#include <algorithm>
#include <cstdio>

namespace mg::metrics {

namespace {

constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

// Milliseconds as seconds, exactly (no binary fraction in the text).
std::string Seconds(std::int64_t ms) {
  char buf[32];
  // The padding to three digits matters: 10 ms is "0.010", not "0.10". Meant for values of 0 or
  // more.
  std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return buf;
}

// Written once per metric, before its samples; metrics with several labelled samples call it ahead
// of their loop.
void Header(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void Gauge(std::string& out, const char* name, const char* help, long long value) {
  Header(out, name, "gauge", help);
  out += std::string(name) + " " + std::to_string(value) + "\n";
}

// extraHeaders is inserted as it stands, so it must be empty or end in CRLF, or it would run into
// the Connection header.
std::string Response(const std::string& status, const std::string& extraHeaders, const std::string& type,
                     const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

std::string Refusal(const std::string& status, const std::string& extraHeaders = {}) {
  return Response(status, extraHeaders, "text/plain; charset=utf-8", status + "\n");
}

// Refuses the empty string, spaces, control characters, non-ASCII bytes and HTTP separators. A
// header written "Host : x" therefore fails on the space before its colon.
bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return c > 32 && c < 127 && std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
                                    std::string_view::npos;
  });
}

}  // namespace

// The clock is called outside the mutex, so it must itself bear calls from several threads at
// once.
Registry::Registry(std::function<std::int64_t()> clockMs) : clockMs_(std::move(clockMs)) {}

void Registry::SetLines(bool connected, bool mainsPresent, bool critical) {
  const std::lock_guard lock(mutex_);
  connected_ = connected;
  mainsPresent_ = mainsPresent;
  critical_ = critical;
}

void Registry::SetCountdown(std::int64_t msLeft) {
  const std::int64_t now = clockMs_();
  const std::lock_guard lock(mutex_);
  // Storing the end instead of the time left lets the page count down without further calls. Set
  // to 30000 at clock 5000, it ends at 35000; a page at 12400 has 22600 ms left and shows 23.
  countdownEndsMs_ = msLeft > 0 ? now + msLeft : 0;
}

void Registry::SetLastShutdown(std::int64_t unixSeconds) {
  const std::lock_guard lock(mutex_);
  lastShutdown_ = unixSeconds;
}

void Registry::Count(std::string_view event) {
  // Needs no lock, as the names are constant. The position found is also the index into events_,
  // so the two arrays must keep the same order.
  const auto it = std::find(kEventNames.begin(), kEventNames.end(), event);
  if (it == kEventNames.end()) return;
  const std::lock_guard lock(mutex_);
  ++events_[static_cast<std::size_t>(it - kEventNames.begin())];
}

void Registry::ObserveExchange(std::int64_t ms) {
  // A negative duration counts as 0, so that the exported sum never falls.
  ms = std::max<std::int64_t>(ms, 0);
  const std::lock_guard lock(mutex_);
  // Finds the first bound not below ms, as bounds are inclusive: 25 goes into the 25 ms bucket, 26
  // into the 50 ms one. Above 10000 no bucket grows, only the total, which the +Inf line reports.
  const auto it = std::lower_bound(kExchangeBucketsMs.begin(), kExchangeBucketsMs.end(), ms);
  if (it != kExchangeBucketsMs.end()) ++buckets_[static_cast<std::size_t>(it - kExchangeBucketsMs.begin())];
  ++exchanges_;
  exchangeMsSum_ += ms;
}

std::string Registry::Exposition() const {
  const std::int64_t now = clockMs_();
  const std::lock_guard lock(mutex_);
  std::string out;
  Gauge(out, "mainsguard_connected", "1 while the UPS answers on its port.", connected_);
  Gauge(out, "mainsguard_mains_present", "0 while the UPS reports a mains failure (CTS low).", mainsPresent_);
  Gauge(out, "mainsguard_critical", "1 while the UPS reports the battery critical (CD low).", critical_);
  // Whole seconds left, rounded up: 0 only once it has run out.
  const std::int64_t leftMs = countdownEndsMs_ == 0 ? 0 : std::max<std::int64_t>(countdownEndsMs_ - now, 0);
  Gauge(out, "mainsguard_shutdown_countdown_seconds",
        "Seconds until the critical alarm shuts the computer down; 0 when no countdown runs.",
        (leftMs + 999) / 1000);
  Header(out, "mainsguard_events_total", "counter", "Changes the monitor has seen since it started, by kind.");
  for (std::size_t i = 0; i < kEventNames.size(); ++i)
    out += "mainsguard_events_total{event=\"" + std::string(kEventNames[i]) + "\"} " + std::to_string(events_[i]) + "\n";
  Gauge(out, "mainsguard_last_shutdown_timestamp_seconds",
        "When this computer was last shut down for the UPS, as Unix time; 0 when never.", lastShutdown_);
  const char* h = "mainsguard_exchange_duration_seconds";
  Header(out, h, "histogram", "Time from a command sent to the UPS until its reply was complete.");
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < kExchangeBucketsMs.size(); ++i) {
    // Each line must include all shorter exchanges: stored counts of 3, 0 and 2 come out as 3, 3
    // and 5.
    cumulative += buckets_[i];
    // Bucket bounds as Prometheus writes them: no trailing zeros.
    std::string le = Seconds(kExchangeBucketsMs[i]);
    while (le.back() == '0') le.pop_back();
    // The point stops the stripping of zeros, so 10000 ms goes from "10.000" to "10." and ends as
    // "10"; 2500 ms becomes "2.5".
    if (le.back() == '.') le.pop_back();
    out += std::string(h) + "_bucket{le=\"" + le + "\"} " + std::to_string(cumulative) + "\n";
  }
  out += std::string(h) + "_bucket{le=\"+Inf\"} " + std::to_string(exchanges_) + "\n";
  out += std::string(h) + "_sum " + Seconds(exchangeMsSum_) + "\n";
  out += std::string(h) + "_count " + std::to_string(exchanges_) + "\n";
  return out;
}

int Http::Open(const std::string&) {
  // Ids count up from 1 and are not reused after Close, so a new connection cannot meet an old
  // one's state.
  requests_[++next_] = Request{};
  return next_;
}

net::LineReply Http::Handle(int id, std::string_view line) {
  Request& r = requests_[id];
  // The 1 stands for the LF already removed. Blank lines before the request line count too, so
  // they cannot go on without limit.
  r.bytes += line.size() + 1;
  if (r.bytes > kMaxHeaderBytes) return {LineTooLong(), true};
  // The server cuts at LF only. With the CR left on, the blank line would not be empty and the
  // header would never end.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (r.line.empty()) {
    // Blank lines before the request line are tolerated, as HTTP asks.
    r.line = std::string(line);
    return {};
  }
  if (!line.empty()) {
    const auto colon = line.find(':');
    // One bad header marks the request for good, but the 400 waits until the header has ended.
    // Values are not checked.
    r.badHeader = r.badHeader || colon == std::string_view::npos || !IsToken(line.substr(0, colon));
    return {};
  }
  return {Answer(r), true};
}

std::string Http::LineTooLong() { return Refusal("431 Request Header Fields Too Large"); }

std::string Http::Answer(const Request& r) const {
  // METHOD SP TARGET SP HTTP/1.x, nothing more.
  const std::string& l = r.line;
  // In "GET /metrics HTTP/1.1" the spaces are at 3 and 12, which gives a target of 8 characters
  // from index 4. A missing or a third space is a 400.
  const auto sp1 = l.find(' ');
  const auto sp2 = sp1 == std::string::npos ? std::string::npos : l.find(' ', sp1 + 1);
  if (r.badHeader || sp2 == std::string::npos || l.find(' ', sp2 + 1) != std::string::npos)
    return Refusal("400 Bad Request");
  const std::string method = l.substr(0, sp1);
  const std::string target = l.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = l.substr(sp2 + 1);
  if (!IsToken(method) || target.empty() || target[0] != '/' || version.rfind("HTTP/", 0) != 0)
    return Refusal("400 Bad Request");
  if (version != "HTTP/1.0" && version != "HTTP/1.1") return Refusal("505 HTTP Version Not Supported");
  // A query is ignored: "/metrics?x=1" gets the page. The path is tested before the method, so a
  // POST to another path is 404, not 405.
  if (target.substr(0, target.find('?')) != "/metrics") return Refusal("404 Not Found");
  if (method != "GET") return Refusal("405 Method Not Allowed", "Allow: GET\r\n");
  return Response("200 OK", {}, kContentType, registry_.Exposition());
}

namespace {

// Settings not assigned here keep the line server's defaults, among them the output limit. That
// limit is tested before a line is handled, so a larger page is still queued whole.
net::LineServerOptions LineOptions(const ServerOptions& o) {
  net::LineServerOptions l;
  l.listen = o.listen;
  l.loopback = {"127.0.0.1:" + std::to_string(kDefaultPort)};
  l.defaultPort = kDefaultPort;
  l.maxClients = o.maxClients;
  l.idleTimeoutMs = o.idleTimeoutMs;
  // One line may take the whole header; the sum is bounded by Http.
  l.maxLineLength = kMaxHeaderBytes;
  l.threadName = "mg-metrics";
  return l;
}

}  // namespace

// server_ holds a reference to http_, which in turn refers to the registry; the registry must
// therefore outlive this object.
MetricsServer::MetricsServer(const Registry& registry, const ServerOptions& options)
    : http_(registry), server_(http_, LineOptions(options)) {}

}  // namespace mg::metrics
