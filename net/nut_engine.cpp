/*
 * Answers NUT request lines as text and keeps the state between them: clients with their
 * credentials and login flags, the user list and the forced-shutdown flag. Handle splits the line,
 * checks the password where the command needs one, then takes mutex_ and dispatches. The private
 * methods it calls from there rely on that lock being held; PasswordOk takes it itself and so has
 * to run first. A client must be opened before its lines are handled, and must send USERNAME and
 * PASSWORD before LOGIN, PRIMARY or FSD can succeed.
 */
#include "net/nut_engine.h"

#include <algorithm>
#include <cctype>

#include "net/nut_words.h"
#include "support/password_hash.h"

namespace mg::nut {

namespace {

constexpr const char* kNetVersion = "1.3";

std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, which a signed char can hold, hence
  // the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Err(const char* code) { return std::string("ERR ") + code + "\n"; }

// Two levels are needed so that the argument is expanded before # quotes it: with MG_VERSION_MAJOR
// defined as 2, MG_STR gives "2", while MG_STR2 alone would give "MG_VERSION_MAJOR".
#define MG_STR2(x) #x
#define MG_STR(x) MG_STR2(x)
#ifdef MG_VERSION_MAJOR
constexpr const char* kVersion =
    MG_STR(MG_VERSION_MAJOR) "." MG_STR(MG_VERSION_MINOR) "." MG_STR(MG_VERSION_PATCH);
#else
constexpr const char* kVersion = "0.0.0";
#endif

}  // namespace

Engine::Engine(EngineOptions options, const UpsStatusSource& source)
    : options_(std::move(options)), source_(source) {}

int Engine::Open(const std::string& peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ids count up and are not reused, so a late Close for an old connection cannot remove a newer
  // one.
  const int id = nextId_++;
  clients_[id].peer = peer;
  return id;
}

void Engine::Close(int client) {
  std::lock_guard<std::mutex> lock(mutex_);
  clients_.erase(client);
}

bool Engine::LoggedIn(int client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = clients_.find(client);
  return it != clients_.end() && it->second.loggedIn;
}

int Engine::NumLogins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                        [](const auto& c) { return c.second.loggedIn; }));
}

void Engine::SetForcedShutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  forcedShutdown_ = true;
}

bool Engine::ForcedShutdown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return forcedShutdown_;
}

void Engine::SetUsers(std::vector<User> users) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_.users = std::move(users);
}

Reply Engine::Handle(int client, std::string_view line) {
  Words w;
  const SplitResult split = SplitRequest(line, w);
  bool remoteFsd = false;
  bool passwordOk = false;
  if (split == SplitResult::kOk && !w.empty()) {
    const std::string first = Upper(w[0]);
    // Only these commands pay for a password check. It has to precede the lock below, since
    // PasswordOk locks the same non-recursive mutex.
    if (first == "LOGIN" || first == "PRIMARY" || first == "MASTER" || first == "FSD")
      passwordOk = PasswordOk(client);
  }
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clients_.find(client);
    // Tested before the split result, so a malformed line closes an unknown client but leaves a
    // known one connected.
    if (it == clients_.end()) return {Err("INVALID-ARGUMENT"), true};
    Client& c = it->second;
    if (split != SplitResult::kOk) return {Err("INVALID-ARGUMENT"), false};
    if (w.empty()) return {};
    const std::string cmd = Upper(w[0]);
    if (cmd == "VER" && w.size() == 1) {
      reply.text = std::string("mainsguard ") + kVersion + " (NUT network protocol " + kNetVersion + ")\n";
    } else if ((cmd == "NETVER" || cmd == "PROTVER") && w.size() == 1) {
      reply.text = std::string(kNetVersion) + "\n";
    } else if (cmd == "HELP" && w.size() == 1) {
      reply.text = "Commands: HELP VER NETVER GET LIST USERNAME PASSWORD LOGIN LOGOUT PRIMARY FSD\n";
    } else if (cmd == "GET") {
      reply.text = Get(w);
    } else if (cmd == "LIST") {
      reply.text = List(w);
    } else if (cmd == "USERNAME" || cmd == "PASSWORD") {
      // Each can be set once per connection, and a refused LOGIN does not clear them: trying other
      // credentials takes a new connection.
      const bool user = cmd == "USERNAME";
      if (w.size() != 2) reply.text = Err("INVALID-ARGUMENT");
      else if (user ? c.hasUsername : c.hasPassword)
        reply.text = Err(user ? "ALREADY-SET-USERNAME" : "ALREADY-SET-PASSWORD");
      else {
        (user ? c.username : c.password) = w[1];
        (user ? c.hasUsername : c.hasPassword) = true;
        reply.text = "OK\n";
      }
    } else if (cmd == "LOGIN") {
      reply.text = Login(c, w, passwordOk);
    } else if (cmd == "PRIMARY" || cmd == "MASTER") {
      reply.text = Primary(c, w, passwordOk);
    } else if (cmd == "FSD") {
      reply.text = Fsd(c, w, remoteFsd, passwordOk);
    } else if (cmd == "LOGOUT") {
      reply = {"OK Goodbye\n", true};
    } else if (cmd == "STARTTLS") {
      reply.text = Err("FEATURE-NOT-CONFIGURED");
    } else if (cmd == "SET" || cmd == "INSTCMD") {
      // Nothing is settable and there are no instant commands: the UPS
      // is configured through the program, not over the network.
      reply.text = Err(cmd == "SET" ? "READONLY" : "CMD-NOT-SUPPORTED");
    } else if (cmd == "VER" || cmd == "NETVER" || cmd == "PROTVER" || cmd == "HELP") {
      // Reached only when the word count did not fit the branches above: "VER now" is a known
      // command with a wrong argument, not an unknown one.
      reply.text = Err("INVALID-ARGUMENT");
    } else {
      reply.text = Err("UNKNOWN-COMMAND");
    }
  }
  // Outside the lock: the listener may ask the engine for its state.
  if (remoteFsd && options_.onRemoteForcedShutdown) options_.onRemoteForcedShutdown();
  return reply;
}

std::string Engine::Get(const Words& w) const {
  if (w.size() < 2) return Err("INVALID-ARGUMENT");
  const std::string sub = Upper(w[1]);
  const bool perVar = sub == "VAR" || sub == "TYPE" || sub == "DESC";
  const bool perUps = sub == "UPSDESC" || sub == "NUMLOGINS";
  if (sub == "CMDDESC") {
    if (w.size() != 4) return Err("INVALID-ARGUMENT");
    return w[2] != options_.upsName ? Err("UNKNOWN-UPS") : Err("CMD-NOT-SUPPORTED");
  }
  if (!perVar && !perUps) return Err("INVALID-ARGUMENT");
  if (w.size() != (perVar ? 4u : 3u)) return Err("INVALID-ARGUMENT");
  const std::string& ups = w[2];
  if (ups != options_.upsName) return Err("UNKNOWN-UPS");
  if (sub == "UPSDESC") return "UPSDESC " + ups + " " + Quote(options_.upsDescription) + "\n";
  if (sub == "NUMLOGINS") {
    // Counts here instead of calling NumLogins, which would lock mutex_ a second time and
    // deadlock.
    const auto n = std::count_if(clients_.begin(), clients_.end(),
                                 [](const auto& c) { return c.second.loggedIn; });
    return "NUMLOGINS " + ups + " " + std::to_string(n) + "\n";
  }
  // One copy serves both the stale test and the value, so they belong together. mutex_ is held
  // meanwhile: a source's Snapshot must not call back into the engine.
  const UpsStatus status = source_.Snapshot();
  const std::string& name = w[3];
  const auto vars = Variables(status, forcedShutdown_);
  const auto it = std::find_if(vars.begin(), vars.end(), [&](const Variable& v) { return v.name == name; });
  if (it == vars.end()) return Err("VAR-NOT-SUPPORTED");
  if (sub == "VAR") {
    // Only the value needs fresh data; TYPE and DESC still answer while stale. A name not in the
    // list has already got VAR-NOT-SUPPORTED, stale or not.
    if (status.stale) return Err("DATA-STALE");
    return "VAR " + ups + " " + name + " " + Quote(it->value) + "\n";
  }
  if (sub == "TYPE") return "TYPE " + ups + " " + name + (IsNumeric(name) ? " NUMBER\n" : " STRING:64\n");
  return "DESC " + ups + " " + name + " " + Quote(Description(name)) + "\n";
}

std::string Engine::List(const Words& w) const {
  if (w.size() < 2) return Err("INVALID-ARGUMENT");
  const std::string sub = Upper(w[1]);
  if (sub == "UPS") {
    if (w.size() != 2) return Err("INVALID-ARGUMENT");
    return "BEGIN LIST UPS\nUPS " + options_.upsName + " " + Quote(options_.upsDescription) +
           "\nEND LIST UPS\n";
  }
  if (sub != "VAR" && sub != "CMD" && sub != "RW" && sub != "CLIENT") return Err("INVALID-ARGUMENT");
  if (w.size() != 3) return Err("INVALID-ARGUMENT");
  const std::string& ups = w[2];
  if (ups != options_.upsName) return Err("UNKNOWN-UPS");
  // Shared by the first and last line, which must agree. CMD and RW add nothing between them:
  // "LIST RW mainsguard" gives "BEGIN LIST RW mainsguard", then "END LIST RW mainsguard".
  const std::string head = sub + " " + ups;
  std::string out = "BEGIN LIST " + head + "\n";
  if (sub == "VAR") {
    const UpsStatus status = source_.Snapshot();
    if (status.stale) return Err("DATA-STALE");
    for (const auto& v : Variables(status, forcedShutdown_))
      out += "VAR " + ups + " " + v.name + " " + Quote(v.value) + "\n";
  } else if (sub == "CLIENT") {
    for (const auto& [id, c] : clients_)
      if (c.loggedIn) out += "CLIENT " + ups + " " + c.peer + "\n";
  }
  return out + "END LIST " + head + "\n";
}

bool Engine::PasswordOk(int client) const {
  std::string stored, given;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clients_.find(client);
    if (it == clients_.end() || !it->second.hasUsername || !it->second.hasPassword) return false;
    // Copied, like the stored password, so that the slow check below can run without the lock
    // while SetUsers or Close changes the originals.
    given = it->second.password;
    // No break: with duplicate names the last entry wins. CheckUser searches the same way, so for
    // the same list the password and the right come from one entry.
    for (const auto& u : options_.users) {
      if (u.name == it->second.username) {
        stored = u.password;
        found = true;
      }
    }
    // An unknown user is checked against a verifier of the file all the
    // same, so that the time of the answer does not tell which user names
    // exist (a verifier check takes far longer than a plain comparison).
    if (!found) {
      for (const auto& u : options_.users) {
        if (IsHashedVerifier(u.password)) {
          stored = u.password;
          break;
        }
      }
    }
  }
  const bool match = PasswordMatches(stored, given);
  // A match against a borrowed verifier must not admit an unknown user, so found is required too.
  return found && match;
}

std::string Engine::CheckUser(const Client& c, Right need, bool passwordOk) const {
  if (!c.hasUsername) return Err("USERNAME-REQUIRED");
  if (!c.hasPassword) return Err("PASSWORD-REQUIRED");
  const User* found = nullptr;
  for (const auto& u : options_.users)
    if (u.name == c.username) found = &u;
  if (!found || !passwordOk) return Err("ACCESS-DENIED");
  // A primary user also passes a secondary check, which accepts every right but kNone. Too low a
  // right gets the same error as a wrong password.
  const bool enough = need == Right::kPrimary ? found->right == Right::kPrimary
                                              : found->right != Right::kNone;
  return enough ? std::string() : Err("ACCESS-DENIED");
}

std::string Engine::Login(Client& c, const Words& w, bool passwordOk) {
  if (w.size() != 2) return Err("INVALID-ARGUMENT");
  if (c.loggedIn) return Err("ALREADY-LOGGED-IN");
  // Tested here as well as in CheckUser so that missing credentials are reported ahead of a wrong
  // UPS name; PRIMARY and FSD report the wrong name first.
  if (!c.hasUsername) return Err("USERNAME-REQUIRED");
  if (!c.hasPassword) return Err("PASSWORD-REQUIRED");
  if (w[1] != options_.upsName) return Err("UNKNOWN-UPS");
  std::string err = CheckUser(c, Right::kSecondary, passwordOk);
  if (!err.empty()) return err;
  c.loggedIn = true;
  return "OK\n";
}

std::string Engine::Primary(Client& c, const Words& w, bool passwordOk) {
  if (w.size() != 2) return Err("INVALID-ARGUMENT");
  if (w[1] != options_.upsName) return Err("UNKNOWN-UPS");
  std::string err = CheckUser(c, Right::kPrimary, passwordOk);
  if (!err.empty()) return err;
  return Upper(w[0]) == "MASTER" ? "OK MASTER-GRANTED\n" : "OK PRIMARY-GRANTED\n";
}

std::string Engine::Fsd(Client& c, const Words& w, bool& remoteFsd, bool passwordOk) {
  if (w.size() != 2) return Err("INVALID-ARGUMENT");
  if (w[1] != options_.upsName) return Err("UNKNOWN-UPS");
  std::string err = CheckUser(c, Right::kPrimary, passwordOk);
  if (!err.empty()) return err;
  // Read before the flag is set: true only for the call that changes it, so repeats, or an FSD
  // after SetForcedShutdown, get OK without running the callback again.
  remoteFsd = !forcedShutdown_;
  forcedShutdown_ = true;
  return "OK FSD-SET\n";
}

}  // namespace mg::nut
