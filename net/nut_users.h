#pragma once
// The users who may log in to the network server, from a small file under
// the machine root ("nut-users.conf"), in the layout upsmon users know:
//
//   # comment
//   [monuser]
//     password = "a secret"
//     upsmon secondary        # or: upsmon primary
//
// The file holds secrets, so it must be readable by its owner only; a file
// that group or others may read is refused (nobody can log in) rather than
// trusted.
//
// A password is best stored as an Argon2id verifier, the form the tray
// lock keeps ("$argon2id$v=19$m=...", quoted; `mainsguard-nutd
// --make-verifier` prints one for a password read from standard input):
// the file then holds nothing a reader could log in with. A value without
// that marker is the password itself, compared in constant time; the
// owner-only mode is then its protection. Checking a verifier takes the
// server's thread a fraction of a second and 64 MiB, once per LOGIN,
// PRIMARY or FSD: never the monitor's.

#include <string>
#include <string_view>
#include <vector>

namespace mg::nut {

inline constexpr const char* kUsersFileName = "nut-users.conf";

enum class Right {
  kNone,       // may log in but neither PRIMARY nor FSD (no "upsmon" line)
  kSecondary,  // "upsmon secondary" (older name "slave")
  kPrimary,    // "upsmon primary" (older name "master"): PRIMARY and FSD
};

struct User {
  std::string name;
  std::string password;
  Right right = Right::kNone;
};

enum class UsersResult {
  kLoaded,      // users holds the file's users
  kMissing,     // no file: no users (reading stays open, nobody logs in)
  kUnsafeMode,  // group or others may read the file: refused, no users
  kUnreadable,  // the file exists but cannot be read
  kBadSyntax,   // error names the line; no users
};

// Parses the file's text. kLoaded or kBadSyntax (error: "line N: ...").
UsersResult ParseUsers(std::string_view text, std::vector<User>& users, std::string& error);

// Reads and parses the file at path, checking its mode first.
UsersResult LoadUsers(const std::string& path, std::vector<User>& users, std::string& error);

// True when given is the password stored: checked against the verifier, or
// for a plain stored password equal to it, in a time that depends only on
// the lengths, never on where the first difference lies.
bool PasswordMatches(std::string_view stored, std::string_view given);

}  // namespace mg::nut
