/*
 * Decides whether and where the monitor's network servers listen, and runs the NUT server beside
 * the monitoring. ParseMonitorArgs fills the options, and PlanListening turns them or the stored
 * settings into a plan, for the metrics endpoint too. PlanNutServer adds the name and limits, and
 * StartNutServer then logs the notes, loads the users and starts a NutMonitorServer. A bad
 * argument fails the parse, while a bad stored setting only leaves a note and is passed over.
 */
#include "ctl/nut_listen.h"

#include <cctype>

#include "ctl/ctl_session.h"
#include "ctl/ctl_texts.h"
#include "ctl/headless.h"
#include "net/line_server.h"
#include "net/nut_server.h"
#include "net/nut_status_feed.h"
#include "net/nut_users.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "support/text_number.h"

namespace mg::ctl {

namespace {

// Checks the form only: host and port are thrown away, and the address text is kept by the caller
// to be parsed again later.
bool CheckAddress(const ListenOption& option, const std::string& address, std::string& error) {
  std::string host;
  int port = 0;
  if (net::ParseListenAddress(address, option.defaultPort, host, port, error)) return true;
  error = std::string("monitor: ") + option.option + " " + error;
  return false;
}

// A store value, or empty when it is absent.
std::string Stored(AppContext& ctx, const char* name) {
  // A context without a registry reads as if no value were stored, so the defaults apply.
  if (ctx.registry == nullptr) return {};
  std::string v = ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, name);
  return v == kNotFound ? std::string() : v;
}

std::vector<std::string> SplitAddresses(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

// A UPS name clients can type: letters, digits and "-_." (what NUT's own
// names are made of; a blank or a quote would break every request).
bool GoodUpsName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  // unsigned char matters here: isalnum is undefined for the negative values a plain char can
  // hold.
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// A whole number in [low, high] from the store; the default (with a note)
// for anything else.
int StoredNumber(AppContext& ctx, const char* name, int low, int high, int fallback,
                 std::vector<std::string>& notes) {
  const std::string text = Stored(ctx, name);
  // An absent or empty value takes the default without a note; a note is for a value that was set
  // and refused.
  if (text.empty()) return fallback;
  const int n = TextToInt(text);
  if (n < low || n > high) {
    notes.push_back(Tr(kTxtSettingOutside, {std::string(name) + "=" + text, std::to_string(low),
                                            std::to_string(high), std::to_string(fallback)}));
    return fallback;
  }
  return n;
}

std::string UsersProblem(nut::UsersResult r, const std::string& path, const std::string& error) {
  switch (r) {
    case nut::UsersResult::kMissing: return Tr(kTxtUsersMissing, {path});
    case nut::UsersResult::kUnsafeMode: return Tr(kTxtUsersUnsafe, {path});
    case nut::UsersResult::kUnreadable: return Tr(kTxtUsersUnreadable, {path, error});
    case nut::UsersResult::kBadSyntax: return path + ": " + error;
    case nut::UsersResult::kLoaded: break;
  }
  return {};
}

}  // namespace

// Pairs addresses and ports by position and stops at the shorter list, so a loopback pair with one
// bound port is shown as one address.
std::string ListenedAddresses(const ListenOption& option, const std::vector<std::string>& listen,
                              const std::vector<int>& ports) {
  std::vector<std::string> addresses = listen;
  if (addresses.empty()) {
    addresses = {"127.0.0.1"};
    if (option.ipv6Loopback) addresses.push_back("[::1]");
  }
  std::string text;
  for (std::size_t i = 0; i < addresses.size() && i < ports.size(); ++i) {
    std::string host;
    int port = 0;
    std::string error;
    if (!net::ParseListenAddress(addresses[i], option.defaultPort, host, port, error)) host = addresses[i];
    // Only an IPv6 host contains a colon; the brackets keep it apart from the port, as in
    // "[::1]:5000".
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    text += (text.empty() ? "" : ", ") + host + ":" + std::to_string(ports[i]);
  }
  return text;
}

// Stops at the first bad argument. The options may already hold what came before it, so they are
// not to be used after false.
bool ParseMonitorArgs(const std::vector<std::string>& args, CtlOptions& o, std::string& error) {
  struct Target {
    const ListenOption& option;
    bool& given;
    std::vector<std::string>& addresses;
  };
  // The references lead straight into the caller's options, so one loop serves both arguments.
  const Target targets[] = {{kNutListen, o.nutListenGiven, o.nutListen},
                            {kMetricsListen, o.metricsListenGiven, o.metricsListen}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool known = false;
    for (const Target& t : targets) {
      // With the '=' in the prefix, a longer word that merely starts like an option matches
      // neither form and is refused as unexpected.
      const std::string prefix = std::string(t.option.option) + "=";
      if (a == t.option.option) {
        t.given = true;
        // In "--nut-listen --metrics-listen" the second word starts with '-', so it is read as an
        // option of its own and both servers are asked for without an address.
        if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
          if (!CheckAddress(t.option, args[i + 1], error)) return false;
          // Steps over the address just taken; the next round would otherwise refuse it as an
          // unexpected argument.
          t.addresses.push_back(args[++i]);
        }
      } else if (a.rfind(prefix, 0) == 0) {
        t.given = true;
        if (!CheckAddress(t.option, a.substr(prefix.size()), error)) return false;
        t.addresses.push_back(a.substr(prefix.size()));
      } else {
        continue;
      }
      known = true;
      break;
    }
    if (!known) {
      error = "monitor: unexpected argument '" + a + "'";
      return false;
    }
  }
  return true;
}

ListenPlan PlanListening(AppContext& ctx, const ListenOption& option, bool given,
                         const std::vector<std::string>& addresses, std::vector<std::string>& notes) {
  ListenPlan plan;
  // An option that was given settles everything: even without an address, the stored addresses are
  // not consulted.
  if (given) {
    plan.serve = true;
    plan.listen = addresses;
    return plan;
  }
  plan.serve = TextToInt(Stored(ctx, option.enabledValue)) == 1;
  // The caller's list may already hold notes. Comparing with this count tells bad addresses found
  // here from an empty setting, which gets no loopback note.
  const std::size_t notesBefore = notes.size();
  // Runs even when the server is off, so bad addresses are noted in that case as well.
  for (const std::string& a : SplitAddresses(Stored(ctx, option.listenValue))) {
    std::string why;
    if (CheckAddress(option, a, why)) {
      plan.listen.push_back(a);
    } else {
      notes.push_back(Tr(kTxtSettingBadAddress, {option.listenValue, why}));
    }
  }
  // Only bad addresses: loopback, never more than the user asked for.
  if (plan.listen.empty() && notes.size() > notesBefore) notes.push_back(Tr(kTxtLoopbackOnly));
  return plan;
}

NutPlan PlanNutServer(CtlRig& rig, const CtlOptions& o) {
  AppContext& ctx = rig.Context();
  NutPlan plan;
  nut::ServiceOptions& opt = plan.options;
  const ListenPlan listening = PlanListening(ctx, kNutListen, o.nutListenGiven, o.nutListen, plan.notes);
  plan.serve = listening.serve;
  opt.server.listen = listening.listen;
  const std::string name = Stored(ctx, kNutUpsNameValue);
  // A refused name leaves upsName untouched, so the engine keeps its default.
  if (!name.empty() && !GoodUpsName(name)) {
    plan.notes.push_back(Tr(kTxtSettingBadName, {kNutUpsNameValue, name}));
  } else if (!name.empty()) {
    opt.engine.upsName = name;
  }
  opt.server.maxClients = StoredNumber(ctx, kNutMaxClientsValue, 1, 4096, opt.server.maxClients, plan.notes);
  opt.hostSyncMs = StoredNumber(ctx, kNutHostSyncValue, 0, 600000, nut::kDefaultHostSyncMs, plan.notes);
  return plan;
}

NutMonitorServer::NutMonitorServer(CtlRig& rig, nut::ServiceOptions options, std::ostream& err)
    : rig_(rig), err_(err), service_(std::move(options)) {}

NutMonitorServer::~NutMonitorServer() {
  // Before a successful Start detachFeed_ is empty, and calling an empty std::function throws.
  if (started_) {
    AppContext& ctx = rig_.Context();
    detachFeed_();
    // Nobody left to tell once the server is gone.
    ctx.hooks.announceShutdownToSecondaries = [] {};
  }
  service_.Stop();
}

bool NutMonitorServer::Start(std::string& error) {
  // Nothing in the context is touched until the service listens, so a failure leaves nothing to
  // undo.
  if (!service_.Start(error)) return false;
  started_ = true;
  AppContext& ctx = rig_.Context();
  detachFeed_ = nut::AttachNutStatusFeed(ctx, service_);
  // The primary's duty, as AttachNutServer installs it, with the outcome in
  // the log: the wait is the last thing before this host goes down.
  ctx.hooks.announceShutdownToSecondaries = [this, &ctx] {
    nut::Engine& engine = service_.GetEngine();
    // Taken before the announcement, because secondaries may log out during the wait. The same
    // number chooses the first line and decides whether an outcome follows.
    const int logins = engine.NumLogins();
    // Rounded up for the log only, 15000 ms to 15 s and 1 ms to 1 s; the wait itself gets the
    // milliseconds.
    const int waitS = (service_.HostSyncMs() + 999) / 1000;
    LogLine(err_, "info",
            logins == 0   ? Tr(kTxtFsdNobody)
            : logins == 1 ? Tr(kTxtFsdWaitingOne, {std::to_string(waitS)})
                          : Tr(kTxtFsdWaiting, {std::to_string(waitS), std::to_string(logins)}));
    const bool gone = nut::AnnounceShutdownAndWait(ctx, engine, service_.HostSyncMs());
    if (logins == 0) return;
    // If secondaries remain because the program is ending, neither outcome is logged.
    if (gone) {
      LogLine(err_, "info", Tr(kTxtSecondariesGone));
    } else if (!ctx.ending) {
      // Asks for the logins again, to tell how many are still there and not how many there were.
      LogLine(err_, "warning",
              Tr(kTxtSecondariesStay, {std::to_string(engine.NumLogins()), std::to_string(waitS)}));
    }
  };
  return true;
}

std::unique_ptr<NutMonitorServer> StartNutServer(CtlRig& rig, const CtlOptions& o, std::ostream& err) {
  NutPlan plan = PlanNutServer(rig, o);
  // Logged before the check below, so refused settings are reported even when the server stays
  // off.
  for (const std::string& note : plan.notes) LogLine(err, "warning", note);
  if (!plan.serve) return nullptr;
  const std::string usersPath = rig.root + "/" + nut::kUsersFileName;
  std::string why;
  const nut::UsersResult users = nut::LoadUsers(usersPath, plan.options.engine.users, why);
  // Not a reason to stop: the server starts anyway. A missing file is only information, every
  // other problem a warning.
  if (users != nut::UsersResult::kLoaded) {
    LogLine(err, users == nut::UsersResult::kMissing ? "info" : "warning",
            Tr(kTxtNutUsers, {UsersProblem(users, usersPath, why)}));
  }
  // Copied because the next line moves the options away, and the address list is still needed for
  // the log.
  const std::vector<std::string> listen = plan.options.server.listen;
  auto server = std::make_unique<NutMonitorServer>(rig, std::move(plan.options), err);
  std::string error;
  if (!server->Start(error)) {
    // The server destroyed on this return never set started_, so its destructor leaves the
    // context's hooks alone.
    LogLine(err, "error", Tr(kTxtNutCannotListen, {error}));
    return nullptr;
  }
  // Logged after the start, when the ports actually bound are known.
  LogLine(err, "info",
          Tr(kTxtServing, {server->Service().GetEngine().UpsName(),
                           ListenedAddresses(listen, server->Service().GetServer().Ports())}));
  return server;
}

}  // namespace mg::ctl
