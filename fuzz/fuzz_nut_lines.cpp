// The NUT protocol engine on any request lines from several connections,
// and the word layer on every line.
//
// Input: the bytes up to each LF are one request line; bytes after the last
// LF are a line still arriving and get no answer. Three connections are
// open; a line may start with one byte that is not sent:
//   0x01  the line comes from the next connection (round robin)
//   0x02  that connection drops first and a new one takes its place
//   0x03  the UPS's data turns stale, or fresh again
//   0x04  the users file is reloaded with the other of two user lists
// Checks: every line with words gets exactly one reply (one line, or one
// BEGIN..END list) and a blank one none; every reply line is printable
// ASCII within the line length a client reads, however long the request;
// only LOGOUT closes; LOGIN succeeds, and PRIMARY, MASTER and FSD are
// granted, only to a connection whose USERNAME names a user of the current
// file with that right and whose PASSWORD is that user's; the engine's
// logins and forced shutdown match those grants, and a remote FSD is heard
// once. A line's words, each quoted, split back into the same words.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/nut_engine.h"
#include "net/nut_server.h"
#include "net/nut_words.h"

namespace {

namespace nut = mg::nut;

const std::vector<nut::User> kUsersA = {{"mon", "pass", nut::Right::kSecondary},
                                        {"boss", "root pw", nut::Right::kPrimary},
                                        {"nobody", "x", nut::Right::kNone},
                                        {"q", "a\"b\\c", nut::Right::kPrimary}};
// The reloaded file: the primary is demoted, a secondary promoted with a
// new password, one user gone.
const std::vector<nut::User> kUsersB = {{"mon", "pass2", nut::Right::kPrimary},
                                        {"boss", "root pw", nut::Right::kSecondary},
                                        {"nobody", "x", nut::Right::kNone}};

// What a connection has told the engine, as its replies confirmed it.
struct Conn {
  int id = 0;
  std::optional<std::string> username, password;
  bool loggedIn = false;
};

// The user the connection has proved to be, if any.
const nut::User* Proven(const Conn& c, const std::vector<nut::User>& users) {
  if (!c.username || !c.password) return nullptr;
  const nut::User* found = nullptr;
  for (const nut::User& u : users)
    if (u.name == *c.username) found = &u;
  if (found == nullptr || found->password.empty() || found->password != *c.password) return nullptr;
  return found;
}

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// The reply's lines; aborts on a reply that does not end its last line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) std::abort();
    out.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t maxLine = nut::ServerOptions{}.maxLineLength;
  nut::SharedUpsStatus status;
  status.Update([](nut::UpsStatus& s) {
    s.stale = false;
    s.firmware = "02.07";
    s.more["battery.charge.low"] = "20";
    s.more["mainsguard.note"] = "say \"hi\" \\ bye";
  });
  int heard = 0;
  nut::EngineOptions options;
  options.users = kUsersA;
  options.onRemoteForcedShutdown = [&heard] { ++heard; };
  nut::Engine engine(options, status);
  const std::vector<nut::User>* users = &kUsersA;

  std::array<Conn, 3> conns;
  int peers = 0;
  auto open = [&](Conn& c) {
    c = Conn{};
    c.id = engine.Open("192.0.2." + std::to_string(++peers));
    if (c.id <= 0) std::abort();
  };
  for (Conn& c : conns) open(c);
  std::size_t current = 0;
  bool stale = false, fsdGranted = false;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t nl; (nl = input.find('\n')) != std::string_view::npos; input.remove_prefix(nl + 1)) {
    std::string_view line = input.substr(0, nl);
    if (!line.empty() && line[0] >= 0x01 && line[0] <= 0x04) {
      switch (line[0]) {
        case 0x01: current = (current + 1) % conns.size(); break;
        case 0x02:
          engine.Close(conns[current].id);
          open(conns[current]);
          break;
        case 0x03:
          stale = !stale;
          status.Update([stale](nut::UpsStatus& s) { s.stale = stale; });
          break;
        case 0x04:
          users = users == &kUsersA ? &kUsersB : &kUsersA;
          engine.SetUsers(*users);
          break;
      }
      line.remove_prefix(1);
    }
    Conn& c = conns[current];
    const nut::Reply reply = engine.Handle(c.id, line);

    std::vector<std::string> words;
    const nut::SplitResult split = nut::SplitRequest(line, words);
    if (split == nut::SplitResult::kOk && !words.empty()) {
      std::string quoted;
      for (const std::string& w : words) quoted += (quoted.empty() ? "" : " ") + nut::Quote(w);
      std::vector<std::string> again;
      if (nut::SplitRequest(quoted, again) != nut::SplitResult::kOk || again != words) std::abort();
    }

    // One reply per line with words, none for a blank one.
    const std::vector<std::string_view> lines = Lines(reply.text);
    if (split == nut::SplitResult::kOk && words.empty()) {
      if (!lines.empty() || reply.close) std::abort();
      continue;
    }
    if (lines.empty()) std::abort();
    for (std::string_view l : lines) {
      if (l.size() + 1 > maxLine) std::abort();
      for (char ch : l)
        if (ch < 0x20 || ch > 0x7E) std::abort();
    }
    const bool list = lines.front().rfind("BEGIN LIST ", 0) == 0;
    if (list ? lines.back() != "END LIST " + std::string(lines.front().substr(11)) : lines.size() != 1)
      std::abort();

    const std::string cmd = words.empty() ? std::string() : Upper(words[0]);
    const std::string_view first = lines.front();
    if (reply.close != (first == "OK Goodbye")) std::abort();
    if (reply.close && cmd != "LOGOUT") std::abort();
    const nut::User* proven = Proven(c, *users);
    if (first == "OK") {
      if (cmd == "USERNAME") c.username = words[1];
      else if (cmd == "PASSWORD") c.password = words[1];
      else if (cmd == "LOGIN") {
        if (c.loggedIn || proven == nullptr || proven->right == nut::Right::kNone) std::abort();
        c.loggedIn = true;
      } else {
        std::abort();
      }
    } else if (first == "OK PRIMARY-GRANTED" || first == "OK MASTER-GRANTED" || first == "OK FSD-SET") {
      if (proven == nullptr || proven->right != nut::Right::kPrimary) std::abort();
      if (first == "OK FSD-SET") fsdGranted = true;
    }
    if (reply.close) {
      engine.Close(c.id);
      open(c);
    }

    int logins = 0;
    for (const Conn& k : conns) {
      if (engine.LoggedIn(k.id) != k.loggedIn) std::abort();
      logins += k.loggedIn ? 1 : 0;
    }
    if (engine.NumLogins() != logins) std::abort();
    if (engine.ForcedShutdown() != fsdGranted || heard != (fsdGranted ? 1 : 0)) std::abort();
  }
  return 0;
}
