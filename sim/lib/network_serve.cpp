/*
 * Runs the simulated UPS for TCP clients in a single poll loop. OpenListener supplies the socket;
 * each round of ServeNetwork then waits, reads the client, accepts, takes typed commands, applies
 * the script and sends what is due. Client bytes pass through the Rfc2217Server into the UPS
 * model, and replies return through it into a buffer that is written as far as the socket accepts.
 * The modem lines belong to the loop and not to a client, so their state carries over from one
 * connection to the next.
 */
#include "sim/lib/network_serve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "sim/lib/rfc2217_server.h"

namespace mg::sim {

namespace {

std::int64_t MonotonicUs() {
  // The monotonic clock does not jump when the system time is set, which would disturb reply
  // pacing and the script.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string Bracketed(const std::string& host) {
  // An IPv6 address contains colons itself, so "::1" becomes "[::1]" to keep the port after it
  // distinct.
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

Listener OpenListener(const std::string& host, int port) {
  Listener l;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0) {
    l.error = host + ": " + gai_strerror(rc);
    return l;
  }
  // Tries the resolved addresses in turn and stops at the first that listens. An error left by an
  // earlier address is cleared below once a later one succeeds.
  for (addrinfo* ai = list; ai && l.fd < 0; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const int one = 1;
    // Lets a restarted simulator bind its port while old connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 4) == 0) {
      sockaddr_storage sa{};
      socklen_t len = sizeof sa;
      // With port 0 the kernel picks the port, so the real number has to be read back from the
      // socket.
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
      char name[INET6_ADDRSTRLEN] = "";
      int bound = 0;
      if (sa.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        inet_ntop(AF_INET6, &a->sin6_addr, name, sizeof name);
        bound = ntohs(a->sin6_port);
      } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        inet_ntop(AF_INET, &a->sin_addr, name, sizeof name);
        bound = ntohs(a->sin_port);
      }
      l.fd = fd;
      l.url = "rfc2217://" + Bracketed(name) + ":" + std::to_string(bound);
    } else {
      l.error = "listen on " + Bracketed(host) + ":" + std::to_string(port) + ": " + std::strerror(errno);
      close(fd);
    }
  }
  freeaddrinfo(list);
  if (l.fd >= 0) l.error.clear();
  return l;
}

void ServeNetwork(const SimOptions& options, Listener& listener, UpsSimulator& ups, int commandFd,
                  FILE* answers, FILE* log, int stopFd) {
  const std::int64_t t0 = MonotonicUs();
  auto now = [&] { return MonotonicUs() - t0; };
  auto note = [&](const std::string& text) {
    std::fprintf(log, "%.6f %s\n", now() / 1e6, text.c_str());
    std::fflush(log);
  };

  UpsLines lines{options.ups.cts, options.ups.cd};
  std::int64_t scriptStartMs = -1, scriptDoneMs = -1;
  int client = -1;
  std::unique_ptr<Rfc2217Server> server;
  std::string out;       // to the client, escaped
  std::string commands;  // typed input not yet ending in a newline

  auto dropClient = [&](const char* why) {
    note(std::string("client gone: ") + why);
    close(client);
    client = -1;
    server.reset();
    out.clear();
    // Replies meant for the old client must not reach the next one.
    ups.DropPendingReplies();
  };
  // Reads what waits from the client: true when it read something, false
  // when nothing waited or the client went (and was dropped).
  auto readClient = [&] {
    char buf[4096];
    const ssize_t n = recv(client, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      std::string toDevice;
      server->Receive(std::string_view(buf, static_cast<size_t>(n)), &toDevice);
      const std::int64_t t = now();
      for (char b : toDevice) ups.Receive(static_cast<unsigned char>(b), t);
      ups.FlushIgnored();
      if (server->TakePurgeRequest()) ups.DropPendingReplies();
      out += server->TakeOutput();
      return true;
    }
    // Zero bytes means the client closed in an orderly way. The three excluded errors only mean
    // that nothing could be read now, so the client stays.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      dropClient(n == 0 ? "closed" : std::strerror(errno));
    return false;
  };
  auto linesMoved = [&] {
    note("lines " + DescribeLines(lines));
    if (server) server->SetLines(lines);
  };

  for (;;) {
    // Wake for a stop request, the next reply byte or a scripted change,
    // else at the latest every 50 ms.
    std::int64_t waitUs = 50000;
    const std::int64_t due = ups.NextDueUs();
    if (due != INT64_MAX) waitUs = std::min(waitUs, std::max<std::int64_t>(due - now(), 0));
    // Takes the first change not yet applied, which relies on the script being in ascending time
    // order. With the script started at 2000 ms, a change at 500 ms and the clock at 2480000 us,
    // the wait is 20000 us.
    if (scriptStartMs >= 0)
      for (const LineChange& ch : options.lineScript)
        if (ch.atMs > scriptDoneMs) {
          waitUs = std::min(waitUs, std::max<std::int64_t>((scriptStartMs + ch.atMs) * 1000 - now(), 0));
          break;
        }
    // POLLOUT is requested only when there is something to send; an idle socket is nearly always
    // writable and would end each wait at once.
    const bool wantOut = client >= 0 && !out.empty() && !server->Suspended();
    // poll skips entries with a negative descriptor and leaves their revents 0, so a missing
    // client or command input needs no special case.
    pollfd fds[4] = {{listener.fd, POLLIN, 0},
                     {client, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0},
                     {commandFd, POLLIN, 0},
                     {stopFd, POLLIN, 0}};
    // Rounds up to whole milliseconds: 300 us waits 1 ms. Rounding down would give 0 and spin
    // until the byte is due.
    if (poll(fds, 4, static_cast<int>((waitUs + 999) / 1000)) < 0 && errno != EINTR) break;
    if (fds[3].revents != 0) break;

    if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) readClient();
    if (fds[0].revents & POLLIN) {
      const int c = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      // A program that closes and at once reconnects: what its old
      // connection still carried is taken, and its end noticed, first.
      while (c >= 0 && client >= 0 && readClient()) {
      }
      if (c >= 0 && client >= 0) {
        note("a second client was turned away (one at a time)");
        close(c);
      } else if (c >= 0) {
        client = c;
        const int one = 1;
        // Small reply pieces go out at once instead of being gathered, which would blur the pace
        // of the simulated line.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        server = std::make_unique<Rfc2217Server>(note);
        note("client connected, lines " + DescribeLines(lines));
        // The script clock starts with the first client and runs on through reconnects. Changes
        // due at 0 ms are applied before Start, so the first state given to the client includes
        // them.
        if (scriptStartMs < 0) {
          scriptStartMs = now() / 1000;
          if (ApplyDueChanges(options.lineScript, -1, 0, &lines)) note("lines " + DescribeLines(lines));
          scriptDoneMs = 0;
        }
        out += server->Start(lines);
      }
    }
    if (commandFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
      char buf[512];
      const ssize_t n = read(commandFd, buf, sizeof buf);
      if (n <= 0) {
        commandFd = -1;  // end of input: serve on without commands
      } else {
        commands.append(buf, static_cast<size_t>(n));
        if (commands.size() > 4096) commands.clear();  // no line is that long
        // One read may bring several lines or part of one; the unfinished rest stays in commands
        // for the next read.
        for (size_t nl; (nl = commands.find('\n')) != std::string::npos;) {
          bool changed = false;
          const std::string typed = commands.substr(0, nl);
          commands.erase(0, nl + 1);
          std::string answer;
          if (const auto silent = SilenceCommand(typed)) {
            // Commands from the next one on go unanswered (or are answered
            // again); replies already on their way still go out.
            ups.Config().silentAfter = *silent ? ups.CommandsReceived() : -1;
            answer = *silent ? "silent" : "answering";
            note(std::string("typed: ") + (*silent ? "silent from the next command on" : "answering again"));
          } else {
            answer = ApplyLineCommand(typed, &lines, &changed);
          }
          std::fprintf(answers, "%s\n", answer.c_str());
          std::fflush(answers);
          if (changed) linesMoved();
        }
      }
    }
    if (scriptStartMs >= 0) {
      // Milliseconds since the script began. Each pass covers the span from scriptDoneMs to this
      // time, so a late wake-up still applies the changes it slept through.
      const std::int64_t at = now() / 1000 - scriptStartMs;
      if (at > scriptDoneMs) {
        if (ApplyDueChanges(options.lineScript, scriptDoneMs, at, &lines)) linesMoved();
        scriptDoneMs = at;
      }
    }

    // Due replies are taken even without a client, and are then discarded instead of waiting for
    // the next one.
    const std::string due2 = ups.TakeDue(now());
    if (client >= 0) {
      if (!due2.empty()) server->SendData(due2);  // held back by the pacer, not by us
      out += server->TakeOutput();
      // Output piles up while a client reads slowly or has suspended the flow, so the buffer is
      // bounded by dropping that client. The send below must then be skipped, because server and
      // client are gone.
      if (out.size() > Rfc2217Server::kMaxOutputBytes) {
        dropClient("not reading");
        continue;
      }
      if (!out.empty() && !server->Suspended()) {
        // A partial send removes only what was accepted, and the rest waits for a later round.
        // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that
        // would end the program.
        const ssize_t w = send(client, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) out.erase(0, static_cast<size_t>(w));
        else if (w < 0 && errno != EAGAIN && errno != EINTR) dropClient(std::strerror(errno));
      }
    }
  }
  if (client >= 0) close(client);
}

}  // namespace mg::sim
