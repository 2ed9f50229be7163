/*
 * Adapts the protocol engine to the generic line server: the limits become that server's options,
 * and each received line goes to the engine, whose reply is converted on the way back.
 */
#include "net/nut_server.h"

namespace mg::nut {

namespace {

net::LineServerOptions LineOptions(const ServerOptions& o) {
  net::LineServerOptions l;
  l.listen = o.listen;
  l.loopback = {"127.0.0.1:" + std::to_string(kDefaultPort), "[::1]:" + std::to_string(kDefaultPort)};
  l.defaultPort = kDefaultPort;
  l.maxClients = o.maxClients;
  l.idleTimeoutMs = o.idleTimeoutMs;
  l.maxLineLength = o.maxLineLength;
  l.maxPendingOutput = o.maxPendingOutput;
  l.maxLinesPerTurn = o.maxLinesPerTurn;
  // Named, so that its wake-ups can be told apart (idle_bench, top -H).
  l.threadName = "mg-nut-server";
  return l;
}

}  // namespace

// server_ is handed lines_, so lines_ has to be declared, and thereby constructed, before it.
Server::Server(Engine& engine, const ServerOptions& options)
    : lines_(engine), server_(lines_, LineOptions(options)) {}

net::LineReply Server::Lines::Handle(int id, std::string_view line) {
  Reply r = engine_.Handle(id, line);
  return {std::move(r.text), r.close};
}

}  // namespace mg::nut
