#pragma once
// A TCP server of a line-oriented protocol: listeners and client
// connections on a thread of its own (non-blocking sockets, one poll loop),
// each received line handed to a LineService, which answers it. The NUT
// server and the metrics endpoint both run on it.
//
// Bounds, so that no client can hold up the monitor or the server:
//   - a line longer than maxLineLength gets the service's LineTooLong()
//     and the connection is closed;
//   - a client that sends nothing for idleTimeoutMs is disconnected;
//   - at most maxLinesPerTurn lines of one client are answered per loop
//     turn, and a client that does not read its replies is no longer read
//     from once its unsent replies pass half of maxPendingOutput, and is
//     no longer answered past maxPendingOutput (so it falls silent and is
//     disconnected when idle);
//   - at most maxClients connections: a newcomer beyond that pushes out the
//     longest-idle connection the service lets go (MayPushOut), or is
//     closed at once when it lets none go.
//
// Threading: the service is called on the server's thread only; it must
// never wait on the UI thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mg::net {

struct LineReply {
  std::string text;    // sent as it is (empty: nothing to send yet)
  bool close = false;  // send text, then close the connection
};

// The protocol spoken on each connection. `line` comes without its LF.
class LineService {
 public:
  virtual ~LineService() = default;
  // A new connection from `peer` (its address); returns its id.
  virtual int Open(const std::string& peer) = 0;
  virtual void Close(int id) = 0;
  virtual LineReply Handle(int id, std::string_view line) = 0;
  // The connection may be closed to make room for a newcomer.
  virtual bool MayPushOut(int id) = 0;
  // Sent before closing a connection whose line has grown too long.
  virtual std::string LineTooLong() = 0;
};

struct LineServerOptions {
  // "HOST:PORT", "[IPV6]:PORT", "HOST" or "[IPV6]" (port defaultPort).
  // Empty: the addresses of `loopback`, of which "[::1]..." is skipped on
  // a host without IPv6.
  std::vector<std::string> listen;
  std::vector<std::string> loopback;
  int defaultPort = 0;
  int maxClients = 64;
  int idleTimeoutMs = 60000;
  std::size_t maxLineLength = 512;
  std::size_t maxPendingOutput = 64 * 1024;
  int maxLinesPerTurn = 32;
  std::string threadName = "mg-line-server";  // at most 15 characters
};

// One listen address split into host and port. False (error set) when the
// text is not of the forms above.
bool ParseListenAddress(const std::string& text, int defaultPort, std::string& host, int& port,
                        std::string& error);

// How long the server's loop waits in poll(): 0 when work is waiting (lines
// to answer, connections to close), else until the earliest idle deadline
// (INT64_MAX: none), and without limit (-1) when nothing is due, so an
// idle server sleeps until a socket or Stop() wakes it.
int PollTimeoutMs(bool workWaiting, std::int64_t nowMs, std::int64_t earliestDeadlineMs);

class LineServer {
 public:
  LineServer(LineService& service, LineServerOptions options);
  ~LineServer();  // Stop()
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // Binds every listen address and starts the server's thread.
  //   true:  listening on every address given (or on the loopback
  //          addresses the host has, for the default);
  //   false: error says which address failed and why; nothing listens and
  //          no thread runs.
  bool Start(std::string& error);
  // Closes every connection and listener and joins the thread. Idempotent.
  void Stop();

  // The ports actually bound, one per listener, in the order bound (port 0
  // in an address asks the system for a free port).
  std::vector<int> Ports() const { return ports_; }
  // Open connections right now (read from any thread).
  int Connections() const { return connections_.load(); }

 private:
  void Run();

  LineService& service_;
  LineServerOptions options_;
  std::vector<int> listeners_;
  std::vector<int> ports_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
};

}  // namespace mg::net
