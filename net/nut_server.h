#pragma once
// The NUT network server: TCP listeners and client connections on a thread
// of its own (non-blocking sockets, one poll loop), each request line handed
// to the Engine.
//
// Bounds, so that no client can hold up the monitor or the server:
//   - a line longer than maxLineLength gets ERR INVALID-ARGUMENT and the
//     connection is closed;
//   - a client that sends nothing for idleTimeoutMs is disconnected (upsmon
//     asks every few seconds, so only the silent and the stuck are hit);
//   - at most maxLinesPerTurn lines of one client are answered per loop
//     turn, and a client that does not read its replies is no longer read
//     from once its unsent replies pass half of maxPendingOutput, and is
//     no longer answered past maxPendingOutput (so it falls silent and is
//     disconnected when idle);
//   - at most maxClients connections: a newcomer beyond that pushes out the
//     longest-idle connection that is not logged in, or is closed at once
//     when all are logged in.
// The engine is only ever asked under its own lock and never waits on the
// UI thread (see net/nut_status.h), so the monitor's work never waits on a
// network client either.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/nut_engine.h"

namespace mg::nut {

inline constexpr int kDefaultPort = 3493;

struct ServerOptions {
  // "HOST:PORT", "[IPV6]:PORT", "HOST" or "[IPV6]" (port 3493). Empty:
  // loopback only (127.0.0.1 and ::1, the latter where the host has IPv6).
  std::vector<std::string> listen;
  int maxClients = 64;
  int idleTimeoutMs = 60000;
  std::size_t maxLineLength = 512;
  std::size_t maxPendingOutput = 64 * 1024;
  int maxLinesPerTurn = 32;
};

// One listen address split into host and port. False (error set) when the
// text is not of the forms above.
bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error);

// How long the server's loop waits in poll(): 0 when work is waiting (lines
// to answer, connections to close), else until the earliest idle deadline
// (INT64_MAX: none), and without limit (-1) when nothing is due, so an
// idle server sleeps until a socket or Stop() wakes it.
int PollTimeoutMs(bool workWaiting, std::int64_t nowMs, std::int64_t earliestDeadlineMs);

class Server {
 public:
  Server(Engine& engine, ServerOptions options);
  ~Server();  // Stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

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

  Engine& engine_;
  ServerOptions options_;
  std::vector<int> listeners_;
  std::vector<int> ports_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
};

}  // namespace mg::nut
