#include "net/nut_users.h"

#include "support/password_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "net/nut_words.h"

namespace mg::nut {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

UsersResult ParseUsers(std::string_view text, std::vector<User>& users, std::string& error) {
  users.clear();
  std::vector<User> out;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return UsersResult::kBadSyntax;
  };
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    // A comment starts at a '#' outside quotes; find it on the raw line.
    bool inQuote = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\') { ++i; continue; }
      if (line[i] == '"') inQuote = !inQuote;
      if (line[i] == '#' && !inQuote) { line = line.substr(0, i); break; }
    }
    std::vector<std::string> w;
    if (SplitRequest(line, w) != SplitResult::kOk) return fail("unreadable (quotes or bytes)");
    if (w.empty()) continue;
    if (w[0].size() >= 2 && w[0].front() == '[' && w[0].back() == ']' && w.size() == 1) {
      User u;
      u.name = w[0].substr(1, w[0].size() - 2);
      if (u.name.empty()) return fail("empty user name");
      for (const auto& o : out)
        if (o.name == u.name) return fail("user " + u.name + " given twice");
      out.push_back(std::move(u));
      continue;
    }
    if (out.empty()) return fail("setting outside a [user] section");
    User& u = out.back();
    const std::string key = Lower(w[0]);
    if (key.rfind("password", 0) == 0) {
      // "password = x", "password= x", "password =x" and "password=x"; a
      // secret with spaces is quoted.
      std::string joined;
      for (const auto& part : w) joined += part;
      std::size_t expected = 1;
      if (key == "password") expected = (w.size() > 1 && w[1] == "=") ? 3 : 2;
      else if (key == "password=") expected = 2;
      if (joined.size() < 10 || joined[8] != '=' || w.size() != expected)
        return fail("password = <secret>");
      u.password = joined.substr(9);
    } else if (key == "upsmon" && w.size() == 2) {
      const std::string r = Lower(w[1]);
      if (r == "primary" || r == "master") u.right = Right::kPrimary;
      else if (r == "secondary" || r == "slave") u.right = Right::kSecondary;
      else return fail("upsmon takes primary or secondary");
    } else {
      return fail("unknown setting " + w[0]);
    }
  }
  for (const auto& u : out)
    if (u.password.empty()) {
      error = "user " + u.name + " has no password";
      return UsersResult::kBadSyntax;
    }
  users = std::move(out);
  return UsersResult::kLoaded;
}

UsersResult LoadUsers(const std::string& path, std::vector<User>& users, std::string& error) {
  users.clear();
  // O_NOFOLLOW: a link planted where the users file belongs could point the
  // server at a file of someone else's choosing; the mode is checked on the
  // file actually opened, not on a name that may change in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return UsersResult::kMissing;
    error = path + (errno == ELOOP ? ": is a symbolic link; refused" : ": cannot be read");
    return UsersResult::kUnreadable;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + ": not a regular file; refused";
    return UsersResult::kUnreadable;
  }
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    error = path + ": readable by others than its owner; refused (chmod 600 it)";
    return UsersResult::kUnsafeMode;
  }
  // A users file is a few lines; anything this large is not one.
  constexpr off_t kMaxBytes = 1 << 20;
  if (st.st_size > kMaxBytes) {
    ::close(fd);
    error = path + ": larger than 1 MiB; refused";
    return UsersResult::kUnreadable;
  }
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxBytes)) {
      ::close(fd);
      error = path + (n < 0 ? ": cannot be read" : ": larger than 1 MiB; refused");
      return UsersResult::kUnreadable;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const UsersResult r = ParseUsers(text, users, error);
  if (r == UsersResult::kBadSyntax) error = path + ": " + error;
  return r;
}

bool PasswordMatches(std::string_view stored, std::string_view given) {
  // A verifier: the file holds no password at all, only what checks one.
  if (IsHashedVerifier(stored)) return ::mg::PasswordMatches(given, stored);
  // Walk the given password's full length whatever the stored one holds, so
  // that neither a prefix match nor the stored length shortens the loop.
  unsigned diff = stored.size() == given.size() ? 0u : 1u;
  const std::size_t n = given.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char s = stored.empty() ? 0 : static_cast<unsigned char>(stored[i % stored.size()]);
    diff |= s ^ static_cast<unsigned char>(given[i]);
  }
  return diff == 0 && !stored.empty();
}

}  // namespace mg::nut
