#pragma once
// The NUT network protocol without sockets: one request line in, the reply
// out. The server (net/nut_server.h) feeds it lines from its connections;
// tests feed it lines directly.
//
// Requests and replies (ups = the served UPS name, default "mainsguard"):
//
//   request                     reply
//   VER                         mainsguard <version> (NUT network protocol 1.3)
//   NETVER (old name PROTVER)   1.3
//   HELP                        Commands: ...
//   LIST UPS                    BEGIN LIST UPS / UPS <ups> "<desc>" / END LIST UPS
//   LIST VAR <ups>              BEGIN LIST VAR <ups> / VAR <ups> <name> "<value>"... / END ...
//   LIST CMD|RW <ups>           BEGIN LIST CMD <ups> / END LIST CMD <ups>  (nothing settable)
//   LIST CLIENT <ups>           BEGIN ... / CLIENT <ups> <address>... / END ...
//   GET VAR <ups> <name>        VAR <ups> <name> "<value>"
//   GET TYPE <ups> <name>       TYPE <ups> <name> NUMBER | STRING:64
//   GET DESC <ups> <name>       DESC <ups> <name> "<text>"
//   GET UPSDESC <ups>           UPSDESC <ups> "<desc>"
//   GET NUMLOGINS <ups>         NUMLOGINS <ups> <n>
//   USERNAME <user>             OK               (ERR ALREADY-SET-USERNAME)
//   PASSWORD <secret>           OK               (ERR ALREADY-SET-PASSWORD)
//   LOGIN <ups>                 OK               (needs a user with an upsmon right)
//   PRIMARY <ups> / MASTER      OK PRIMARY-GRANTED / OK MASTER-GRANTED (primary right)
//   FSD <ups>                   OK FSD-SET       (primary right)
//   LOGOUT                      OK Goodbye, then the connection closes
//
// Errors: ERR UNKNOWN-UPS, VAR-NOT-SUPPORTED, CMD-NOT-SUPPORTED,
// ACCESS-DENIED, UNKNOWN-COMMAND, INVALID-ARGUMENT (wrong word count,
// unterminated quote, non-ASCII or control bytes), ALREADY-LOGGED-IN,
// USERNAME-REQUIRED, PASSWORD-REQUIRED, DATA-STALE (GET VAR and LIST VAR
// while the UPS is not answering), READONLY (SET), FEATURE-NOT-CONFIGURED
// (STARTTLS). Reading is open to every client; LOGIN, PRIMARY and FSD need
// a user from the users file with the right password.
//
// Threading: every member may be called from any thread (one mutex); the
// server calls Open/Handle/Close on its thread while the shutdown sequence
// calls SetForcedShutdown and NumLogins on the UI thread.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/nut_status.h"
#include "net/nut_users.h"

namespace mg::nut {

struct EngineOptions {
  std::string upsName = "mainsguard";
  std::string upsDescription = "UPS on a serial line, served by mainsguard";
  std::vector<User> users;
  // Called when a primary on another host sets FSD over the network, on
  // the thread that called Handle (the server's): post to the UI thread
  // from here. May be empty.
  std::function<void()> onRemoteForcedShutdown;
};

struct Reply {
  std::string text;    // zero or more lines, each ending in LF
  bool close = false;  // LOGOUT: send text, then close the connection
};

class Engine {
 public:
  Engine(EngineOptions options, const UpsStatusSource& source);

  // A new connection from peer (its address as text, shown by LIST CLIENT).
  // Returns its id, > 0.
  int Open(const std::string& peer);
  // The connection has gone (LOGOUT, closed by the peer, dropped): its login
  // no longer counts.
  void Close(int client);
  // Answers one request line (without its LF). A blank line gets no reply.
  // An unknown client id gets ERR INVALID-ARGUMENT and close.
  Reply Handle(int client, std::string_view line);

  bool LoggedIn(int client) const;
  // Logged-in connections (all on the one served UPS).
  int NumLogins() const;

  // FSD: from now on ups.status starts with "FSD" (until the engine goes).
  void SetForcedShutdown();
  bool ForcedShutdown() const;

  // Replaces the users (a reloaded file); sessions already logged in stay.
  void SetUsers(std::vector<User> users);

  const std::string& UpsName() const { return options_.upsName; }

 private:
  struct Client {
    std::string peer;
    std::string username;
    std::string password;
    bool hasUsername = false;
    bool hasPassword = false;
    bool loggedIn = false;
  };
  using Words = std::vector<std::string>;

  std::string Get(const Words& w) const;
  std::string List(const Words& w) const;
  std::string Login(Client& c, const Words& w, bool passwordOk);
  std::string Primary(Client& c, const Words& w, bool passwordOk);
  std::string Fsd(Client& c, const Words& w, bool& remoteFsd, bool passwordOk);
  // The password check of LOGIN, PRIMARY and FSD, made before the request
  // takes the lock: checking a verifier takes a while, and nobody else
  // (the shutdown sequence asking for the logins) may wait on it.
  bool PasswordOk(int client) const;
  // The credentials check of LOGIN, PRIMARY and FSD: "" when the client's
  // user holds at least `need` and passwordOk, else the ERR line.
  std::string CheckUser(const Client& c, Right need, bool passwordOk) const;

  EngineOptions options_;
  const UpsStatusSource& source_;
  mutable std::mutex mutex_;
  std::map<int, Client> clients_;
  int nextId_ = 1;
  bool forcedShutdown_ = false;
};

}  // namespace mg::nut
