#pragma once
// The NUT network server: the line server (net/line_server.h) speaking the
// Engine's protocol.
//
// Bounds (see net/line_server.h): a line longer than maxLineLength gets
// ERR INVALID-ARGUMENT and the connection is closed; a client silent for
// idleTimeoutMs is disconnected (upsmon asks every few seconds, so only the
// silent and the stuck are hit); a newcomer beyond maxClients pushes out
// the longest-idle connection that is not logged in, or is closed at once
// when all are logged in. The engine is only ever asked under its own lock
// and never waits on the UI thread (see net/nut_status.h), so the
// monitor's work never waits on a network client either.

#include <cstdint>
#include <string>
#include <vector>

#include "net/line_server.h"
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

// One listen address split into host and port (3493 when it has none).
inline bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error) {
  return net::ParseListenAddress(text, kDefaultPort, host, port, error);
}
using net::PollTimeoutMs;

class Server {
 public:
  Server(Engine& engine, const ServerOptions& options);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // See net::LineServer.
  bool Start(std::string& error) { return server_.Start(error); }
  void Stop() { server_.Stop(); }
  std::vector<int> Ports() const { return server_.Ports(); }
  int Connections() const { return server_.Connections(); }

 private:
  // The engine as the line server's service.
  class Lines : public net::LineService {
   public:
    explicit Lines(Engine& engine) : engine_(engine) {}
    int Open(const std::string& peer) override { return engine_.Open(peer); }
    void Close(int id) override { engine_.Close(id); }
    net::LineReply Handle(int id, std::string_view line) override;
    bool MayPushOut(int id) override { return !engine_.LoggedIn(id); }
    std::string LineTooLong() override { return "ERR INVALID-ARGUMENT\n"; }

   private:
    Engine& engine_;
  };

  Lines lines_;
  net::LineServer server_;  // declared last: stopped (destroyed) first
};

}  // namespace mg::nut
