// mainsguard-nutd: the NUT network server over a scripted status, for trying
// real NUT clients against the server and for end-to-end tests. The status
// starts on-line; commands on standard input change it:
//
//   ol | ob          mains present / mains failed
//   lb | nolb        battery critical / not critical
//   stale | fresh    the UPS stops answering / answers again
//   fsd              forced shutdown (FSD) from now on
//   shutdown [MS]    what the monitor does before shutting its host down:
//                    FSD, then wait up to MS (default 15000) for the
//                    logged-in clients to log out; prints the outcome
//   logins           prints the number of logged-in clients
//   quit             ends (so does the end of standard input)
//
// Each command is acknowledged with one line on standard output. Nothing
// here shuts anything down.
//
// `mainsguard-nutd --make-verifier` instead reads a password from standard
// input and prints its verifier for the users file.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "net/nut_service.h"
#include "platform/linux/event_loop_pump.h"
#include "shell/app_context.h"
#include "support/password_hash.h"

namespace {

int Usage() {
  std::cerr << "usage: mainsguard-nutd [--listen HOST:PORT]... [--users FILE] [--ups NAME]\n"
               "                       [--max-clients N] [--idle-ms MS]\n"
               "       mainsguard-nutd --make-verifier   (a password on standard input)\n"
               "commands on standard input: ol ob lb nolb stale fresh fsd shutdown [MS] logins quit\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--make-verifier") {
    // One line on standard input, its Argon2id verifier on standard output:
    // the form for the users file's password lines.
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    const std::string verifier = password.empty() ? std::string() : mg::MakePasswordVerifier(password);
    mg::WipeSecret(password);
    if (verifier.empty()) {
      std::cerr << "mainsguard-nutd: give a non-empty password on standard input\n";
      return 1;
    }
    std::printf("%s\n", verifier.c_str());
    return 0;
  }
  mg::nut::ServiceOptions opt;
  std::string usersFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--listen" && hasValue) opt.server.listen.push_back(argv[++i]);
    else if (a == "--users" && hasValue) usersFile = argv[++i];
    else if (a == "--ups" && hasValue) opt.engine.upsName = argv[++i];
    else if (a == "--max-clients" && hasValue) opt.server.maxClients = std::atoi(argv[++i]);
    else if (a == "--idle-ms" && hasValue) opt.server.idleTimeoutMs = std::atoi(argv[++i]);
    else return Usage();
  }
  if (!usersFile.empty()) {
    std::string error;
    const auto r = mg::nut::LoadUsers(usersFile, opt.engine.users, error);
    if (r != mg::nut::UsersResult::kLoaded) {
      std::cerr << "mainsguard-nutd: "
                << (r == mg::nut::UsersResult::kMissing ? usersFile + ": no such file" : error) << "\n";
      return 1;
    }
  }
  opt.engine.onRemoteForcedShutdown = [] { std::printf("remote fsd\n"), std::fflush(stdout); };

  mg::nut::Service service(opt);
  service.Status().Update([](mg::nut::UpsStatus& s) {
    s.stale = false;
    s.firmware = "demo";
  });
  std::string error;
  if (!service.Start(error)) {
    std::cerr << "mainsguard-nutd: " << error << "\n";
    return 1;
  }
  for (int port : service.GetServer().Ports()) std::printf("listening on port %d\n", port);
  std::fflush(stdout);

  mg::EventLoopPump pump;  // only its clock and sleep are used: no loop runs
  mg::AppContext ctx;
  ctx.pump = &pump;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::string cmd = line.substr(0, line.find(' '));
    auto set = [&](auto fn) { service.Status().Update(fn); };
    if (cmd == "ol") set([](mg::nut::UpsStatus& s) { s.onBattery = false; });
    else if (cmd == "ob") set([](mg::nut::UpsStatus& s) { s.onBattery = true; });
    else if (cmd == "lb") set([](mg::nut::UpsStatus& s) { s.lowBattery = true; });
    else if (cmd == "nolb") set([](mg::nut::UpsStatus& s) { s.lowBattery = false; });
    else if (cmd == "stale") set([](mg::nut::UpsStatus& s) { s.stale = true; });
    else if (cmd == "fresh") set([](mg::nut::UpsStatus& s) { s.stale = false; });
    else if (cmd == "fsd") service.GetEngine().SetForcedShutdown();
    else if (cmd == "shutdown") {
      const int ms = line.size() > 9 ? std::atoi(line.c_str() + 9) : service.HostSyncMs();
      const bool gone = mg::nut::AnnounceShutdownAndWait(ctx, service.GetEngine(), ms);
      std::printf("%s\n", gone ? "secondaries gone" : "secondaries still logged in");
      std::fflush(stdout);
      continue;
    } else if (cmd == "logins") {
      std::printf("logins %d\n", service.GetEngine().NumLogins());
      std::fflush(stdout);
      continue;
    } else if (cmd == "quit") break;
    else if (cmd.empty()) continue;
    else {
      std::printf("unknown command %s\n", cmd.c_str());
      std::fflush(stdout);
      continue;
    }
    const auto s = service.Status().Snapshot();
    std::printf("status %s%s\n", mg::nut::StatusWords(s, service.GetEngine().ForcedShutdown()).c_str(),
                s.stale ? " (stale)" : "");
    std::fflush(stdout);
  }
  service.Stop();
  return 0;
}
