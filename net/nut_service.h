#pragma once
// The network server as one piece the program owns: the published status,
// the engine and the TCP server, plus the primary's duty before this host
// shuts down.
//
// Wiring (done by whoever owns the AppContext):
//   NutService nut(options);            // users from LoadUsers(root + "/nut-users.conf")
//   nut.Start(error);                   // listens; false: error says why
//   AttachNutServer(ctx, nut);          // installs ctx.hooks.announceShutdownToSecondaries
//   AttachNutStatusFeed(ctx, nut);      // publishes every line event and reading at once
//                                       // (net/nut_status_feed.h)
// mainsguardctl's monitor does this in ctl/nut_listen.cpp.

#include <string>

#include "net/nut_engine.h"
#include "net/nut_server.h"
#include "net/nut_status.h"

namespace mg {

struct AppContext;

namespace nut {

// How long the primary waits for logged-in secondaries before shutting its
// own host down: the common default of NUT installations (HOSTSYNC).
inline constexpr int kDefaultHostSyncMs = 15000;

struct ServiceOptions {
  EngineOptions engine;
  ServerOptions server;
  int hostSyncMs = kDefaultHostSyncMs;
};

class Service {
 public:
  explicit Service(ServiceOptions options);
  bool Start(std::string& error) { return server_.Start(error); }
  void Stop() { server_.Stop(); }

  SharedUpsStatus& Status() { return status_; }
  Engine& GetEngine() { return engine_; }
  Server& GetServer() { return server_; }
  int HostSyncMs() const { return hostSyncMs_; }

 private:
  SharedUpsStatus status_;
  Engine engine_;
  Server server_;
  int hostSyncMs_;
};

// Sets FSD, so every secondary sees "FSD" in ups.status at its next query
// and shuts its own host down, then waits until no client is logged in.
// The wait lets pending events run (ctx.pump) and checks ctx.ending after
// each step.
//   true:  nobody was logged in, or everybody logged out (or dropped the
//          connection) within timeoutMs;
//   false: timeoutMs passed with logins left, or the program is ending.
// FSD stays set either way.
bool AnnounceShutdownAndWait(AppContext& ctx, Engine& engine, int timeoutMs);

// Installs ctx.hooks.announceShutdownToSecondaries: AnnounceShutdownAndWait
// with the service's host-sync time. The service must outlive the context's
// use of the hook.
void AttachNutServer(AppContext& ctx, Service& service);

}  // namespace nut
}  // namespace mg
