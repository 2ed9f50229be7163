#pragma once
// The simulator program as a network serial server: a listening TCP socket,
// one client at a time (a second one is told so by being closed at once),
// the UPS model behind it exactly as on the pseudo-terminal, the line script
// and the line commands read from a descriptor (standard input).

#include <cstdio>
#include <string>

#include "sim/lib/sim_options.h"
#include "sim/lib/ups_simulator.h"

namespace mg::sim {

struct Listener {
  int fd = -1;
  std::string url;    // rfc2217://HOST:PORT with the port actually bound
  std::string error;  // set when fd is -1
};

// Binds and listens on host:port (port 0: a free one).
Listener OpenListener(const std::string& host, int port);

// Serves until stopFd becomes readable (the signal pipe). commandFd: where line commands are read (-1:
// none; end of input stops reading, not serving); answers go to answers.
// Everything the UPS received and every setting the client made go to log.
void ServeNetwork(const SimOptions& options, Listener& listener, UpsSimulator& ups, int commandFd,
                  FILE* answers, FILE* log, int stopFd);

}  // namespace mg::sim
