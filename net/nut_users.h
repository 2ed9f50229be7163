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
// Passwords are stored as given. The settings store has no password hashing
// yet; when it gains it, the `password` line takes the same verifier form
// and PasswordMatches checks against it. Until then the owner-only mode is
// the protection, and comparisons run in constant time.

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

// True when given equals stored; the time taken depends only on the
// lengths, never on where the first difference lies.
bool PasswordMatches(std::string_view stored, std::string_view given);

}  // namespace mg::nut
