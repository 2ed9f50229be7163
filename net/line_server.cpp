/*
 * Serves line-based clients from one poll loop on one thread. Start parses and binds the addresses
 * on the caller's thread, then hands the listeners and a wake pipe to Run; Stop sets a flag,
 * writes to the pipe, joins, and only then closes them. Each turn of Run answers buffered lines,
 * sends replies, closes finished connections, waits in poll, accepts and reads, so bytes read in
 * one turn are answered in the next. The connections are local to Run and need no lock.
 */
#include "net/line_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>

namespace mg::net {

namespace {

// The one place where errno becomes our error text.
std::string SysError(const std::string& what, int err = errno) {
  return what + ": " + std::strerror(err);
}

// A steady clock, so that setting the system time neither expires idle clients nor keeps them
// alive.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string PeerText(const sockaddr_storage& addr) {
  char buf[INET6_ADDRSTRLEN] = "?";
  if (addr.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, buf, sizeof buf);
  else if (addr.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, buf, sizeof buf);
  return buf;
}

// Asks the kernel for the port, since an address with port 0 only gets its number at bind. Returns
// -1 when the socket cannot be queried.
int BoundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(addr).sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6&>(addr).sin6_port);
}

// Binds and listens on every address the host text resolves to (numeric
// addresses or names such as "localhost"). Appends the sockets to fds.
bool Listen(const std::string& host, int port, std::vector<int>& fds, std::string& error,
            bool tolerateMissingFamily) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &res);
  if (rc != 0) {
    // The address counts as absent, not failed: nothing is appended, and Start fails only if no
    // other address gave a socket.
    if (tolerateMissingFamily) return true;
    error = host + ": " + gai_strerror(rc);
    return false;
  }
  bool ok = true;
  for (addrinfo* ai = res; ai && ok; ai = ai->ai_next) {
    // Non-blocking, because Run accepts until the queue is empty and must get an error there
    // instead of waiting.
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      if (tolerateMissingFamily && (errno == EAFNOSUPPORT)) continue;
      error = SysError("socket for " + host);
      ok = false;
      break;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A v6 listener only takes v6, so "0.0.0.0" and "::" can both be given.
    if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      // Saved before close(), which may overwrite errno and so spoil both the test and the message
      // below.
      const int err = errno;
      close(fd);
      if (tolerateMissingFamily && (err == EADDRNOTAVAIL || err == EAFNOSUPPORT)) continue;
      error = SysError("listening on " + host + " port " + service, err);
      ok = false;
      break;
    }
    // Sockets appended before a later address fails stay in fds; the caller closes them.
    fds.push_back(fd);
  }
  freeaddrinfo(res);
  return ok;
}

// One client, owned by Run. `in` holds bytes not yet answered, `out` replies not yet sent; both
// are consumed from the front.
struct Conn {
  int fd = -1;
  int id = 0;  // the service's client id
  std::string in;
  std::string out;
  // Set on accept and whenever bytes arrive. Sending does not renew it, so a client that only
  // reads still times out.
  std::int64_t lastInputMs = 0;
  bool closing = false;  // send what is queued, then close
  bool eof = false;      // the peer has finished sending: answer, then close
};

}  // namespace

// Splits at the closing bracket or the single colon: "[::1]:80" gives "::1" and 80, while
// "localhost" gives defaultPort. host and port may already be changed when it returns false.
bool ParseListenAddress(const std::string& text, int defaultPort, std::string& host, int& port,
                        std::string& error) {
  std::string portText;
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) {
      error = text + ": missing ']'";
      return false;
    }
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') {
        error = text + ": expected ':' after ']'";
        return false;
      }
      portText = text.substr(close + 2);
    }
  } else {
    const auto colon = text.rfind(':');
    // Two different colon positions mean a bare IPv6 address, in which the last group could not be
    // told from a port.
    if (colon != std::string::npos && text.find(':') != colon) {
      error = text + ": an IPv6 address goes in brackets, [ADDRESS]:PORT";
      return false;
    }
    host = text.substr(0, colon);
    if (colon != std::string::npos) portText = text.substr(colon + 1);
  }
  if (host.empty()) {
    error = text + ": no host";
    return false;
  }
  port = defaultPort;
  // A trailing colon without digits, as in "localhost:", is an error and does not fall back to the
  // default port.
  if (!portText.empty() || text.back() == ':') {
    // At most five digits, so that stoi cannot overflow and throw; 99999 still passes here and is
    // refused by the range check.
    const bool digits = !portText.empty() && portText.size() <= 5 &&
                        std::all_of(portText.begin(), portText.end(), ::isdigit);
    port = digits ? std::stoi(portText) : -1;
    if (port < 0 || port > 65535) {
      error = text + ": the port must be a number from 0 to 65535";
      return false;
    }
  }
  return true;
}

int PollTimeoutMs(bool workWaiting, std::int64_t nowMs, std::int64_t earliestDeadlineMs) {
  if (workWaiting) return 0;
  // Nothing else wakes the loop on a timer: the status is read per request,
  // and Stop() writes to the wake pipe.
  if (earliestDeadlineMs == INT64_MAX) return -1;
  // With now 1000 and a deadline of 61001 the wait is 60001 ms. A deadline already past gives 0,
  // as a negative timeout would make poll wait without limit.
  return static_cast<int>(std::clamp<std::int64_t>(earliestDeadlineMs - nowMs, 0, INT_MAX));
}

LineServer::LineServer(LineService& service, LineServerOptions options)
    : service_(service), options_(std::move(options)) {}

LineServer::~LineServer() { Stop(); }

bool LineServer::Start(std::string& error) {
  if (thread_.joinable()) return true;
  const bool loopbackDefault = options_.listen.empty();
  const std::vector<std::string>& addrs = loopbackDefault ? options_.loopback : options_.listen;
  std::vector<int> fds;
  for (const auto& a : addrs) {
    std::string host;
    int port = 0;
    bool ok = ParseListenAddress(a, options_.defaultPort, host, port, error);
    // Of the loopback default, ::1 is skipped on a host without IPv6.
    ok = ok && Listen(host, port, fds, error, loopbackDefault && host == "::1");
    // fds also holds the sockets of the addresses that did succeed, so one failure undoes them
    // all.
    if (!ok) {
      for (int fd : fds) close(fd);
      return false;
    }
  }
  if (fds.empty()) {
    error = "no address to listen on";
    return false;
  }
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = SysError("pipe");
    for (int fd : fds) close(fd);
    return false;
  }
  listeners_ = fds;
  ports_.clear();
  for (int fd : fds) ports_.push_back(BoundPort(fd));
  // Cleared before the thread exists, so that a server can be started again after Stop. Run reads
  // the listeners and the pipe without a lock, hence they too are set first.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  // Named, so that its wake-ups can be told apart (idle_bench, top -H).
  pthread_setname_np(thread_.native_handle(), options_.threadName.c_str());
  return true;
}

// Must not be called from the service: that runs on the very thread joined here.
void LineServer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  const char b = 1;
  (void)!write(wake_[1], &b, 1);
  // Run may still be polling these descriptors, so they are closed only after the join.
  thread_.join();
  for (int fd : listeners_) close(fd);
  listeners_.clear();
  close(wake_[0]);
  close(wake_[1]);
  wake_[0] = wake_[1] = -1;
}

void LineServer::Run() {
  std::vector<Conn> conns;
  std::vector<pollfd> pfds;
  // Every id from Open gets its Close here. Erasing shifts the later entries, so callers work from
  // the back.
  auto drop = [&](std::size_t i) {
    service_.Close(conns[i].id);
    close(conns[i].fd);
    conns.erase(conns.begin() + static_cast<std::ptrdiff_t>(i));
  };

  while (!stop_) {
    const std::int64_t now = NowMs();
    // Answer buffered lines first, at most maxLinesPerTurn per client.
    bool moreLines = false;
    for (auto& c : conns) {
      int n = 0;
      std::size_t nl;
      while (!c.closing && n < options_.maxLinesPerTurn &&
             c.out.size() < options_.maxPendingOutput && (nl = c.in.find('\n')) != std::string::npos) {
        if (nl > options_.maxLineLength) break;  // refused below
        // The line is a view into c.in and is valid only until the erase below; the service must
        // copy what it wants to keep.
        const LineReply r = service_.Handle(c.id, std::string_view(c.in).substr(0, nl));
        c.in.erase(0, nl + 1);
        c.out += r.text;
        c.closing = r.close;
        ++n;
      }
      // After the peer's end, a last piece without LF can never become a line and is dropped
      // unanswered.
      if (!c.closing && c.eof && c.in.find('\n') == std::string::npos) c.closing = true;
      // An unfinished line counts by what has arrived: with a limit of 512, 513 bytes without LF
      // are refused at once instead of being buffered further.
      const std::size_t lineEnd = c.in.find('\n');
      if (!c.closing && (lineEnd == std::string::npos ? c.in.size() : lineEnd) > options_.maxLineLength) {
        c.out += service_.LineTooLong();
        c.closing = true;
      }
      moreLines = moreLines || (!c.closing && c.in.find('\n') != std::string::npos &&
                                c.out.size() < options_.maxPendingOutput);
    }
    // Send what is queued; close the finished, the idle and the broken.
    for (std::size_t i = conns.size(); i-- > 0;) {
      Conn& c = conns[i];
      bool dead = false;
      while (!c.out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error for this client; otherwise
        // SIGPIPE could end the whole process.
        const ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (w > 0) c.out.erase(0, static_cast<std::size_t>(w));
        else {
          // A full socket buffer or a signal leaves the rest queued for a later turn; any other
          // result means the connection is lost.
          dead = !(w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
          break;
        }
      }
      const bool idle = now - c.lastInputMs > options_.idleTimeoutMs;
      if (dead || idle || (c.closing && c.out.empty())) drop(i);
    }
    connections_ = static_cast<int>(conns.size());

    pfds.clear();
    // The order is fixed: the wake pipe at 0, then the listeners, then the clients in the order of
    // conns. The passes after poll find their entries by index alone.
    pfds.push_back({wake_[0], POLLIN, 0});
    for (int fd : listeners_) pfds.push_back({fd, POLLIN, 0});
    std::int64_t nextIdle = INT64_MAX;
    for (const auto& c : conns) {
      short ev = 0;
      // Reading stops while replies pile up unsent or unanswered lines
      // wait: a flooding client then falls silent here.
      if (!c.closing && !c.eof && c.out.size() < options_.maxPendingOutput / 2 &&
          c.in.find('\n') == std::string::npos)
        ev |= POLLIN;
      if (!c.out.empty()) ev |= POLLOUT;
      pfds.push_back({c.fd, ev, 0});
      // The extra 1 matches the strict comparison above: with last input at 1000 and a timeout of
      // 60000, the client is idle at 61001, not at 61000. Without it the loop would wake too early
      // and find nothing to close.
      nextIdle = std::min(nextIdle, c.lastInputMs + options_.idleTimeoutMs + 1);
    }
    const bool closingSoon = std::any_of(conns.begin(), conns.end(),
                                         [](const Conn& c) { return (c.closing && c.out.empty()) || (c.eof && !c.closing); });
    const int timeout = PollTimeoutMs(moreLines || closingSoon, now, nextIdle);
    // A signal only cuts the wait short; any other failure ends the loop, and the connections are
    // closed below.
    if (poll(pfds.data(), pfds.size(), timeout) < 0 && errno != EINTR) break;
    if (stop_) break;

    // Read again because poll may have slept long; the older time would charge that sleep to
    // clients that have just sent something.
    const std::int64_t after = NowMs();
    std::size_t k = 1;
    for (std::size_t l = 0; l < listeners_.size(); ++l, ++k) {
      if (!(pfds[k].revents & POLLIN)) continue;
      // At most 64 per listener and turn, so that a burst of newcomers cannot starve the clients;
      // poll reports those still queued again.
      for (int accepted = 0; accepted < 64; ++accepted) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = accept4(listeners_[l], reinterpret_cast<sockaddr*>(&addr), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // Closing connections do not count, so a pushed-out client frees its place at once. With a
        // limit of 16, conns may briefly hold 17 entries of which 16 are live.
        const auto live = std::count_if(conns.begin(), conns.end(), [](const Conn& c) { return !c.closing; });
        if (live >= options_.maxClients) {
          // Full: make room by pushing out the longest-idle connection the
          // service lets go (a NUT client that has logged in stays).
          Conn* victim = nullptr;
          for (auto& c : conns)
            if (!c.closing && service_.MayPushOut(c.id) && (!victim || c.lastInputMs < victim->lastInputMs))
              victim = &c;
          if (!victim) {
            close(fd);
            continue;
          }
          // Only marked, since erasing it here would shift conns against pfds. Empty buffers let
          // the next turn drop it without sending.
          victim->closing = true;  // closed at the top of the next turn
          victim->out.clear();
          victim->in.clear();
        }
        Conn c;
        c.fd = fd;
        // Called only for connections that are kept; one refused for lack of room never reaches
        // the service.
        c.id = service_.Open(PeerText(addr));
        c.lastInputMs = after;
        conns.push_back(std::move(c));
        pfds.push_back({fd, 0, 0});  // keeps pfds and conns aligned; nothing to read yet
      }
    }
    for (std::size_t i = 0; i < conns.size(); ++i) {
      // With two listeners the first client is at index 3.
      const pollfd& p = pfds[1 + listeners_.size() + i];
      Conn& c = conns[i];
      if (p.revents & (POLLERR | POLLNVAL)) {
        c.closing = true;
        c.out.clear();
        continue;
      }
      // A hang-up is read as well, because bytes sent before it may still be waiting; after them
      // recv returns 0.
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      // One read of at most 4096 bytes per client and turn; poll reports the rest again.
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.in.append(buf, static_cast<std::size_t>(n));
        c.lastInputMs = after;
      } else if (n == 0) {
        c.eof = true;  // a client may send its lines and half-close: answer them
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        c.closing = true;  // the peer has gone: nothing more to answer
        c.out.clear();
        c.in.clear();
      }
    }
  }
  while (!conns.empty()) drop(conns.size() - 1);
  connections_ = 0;
}

}  // namespace mg::net
