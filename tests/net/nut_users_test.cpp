// The users file: its layout, the refusal of a file others may read, and
// the password comparison.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "net/nut_engine.h"
#include "net/nut_users.h"
#include "support/password_hash.h"

namespace mg::nut {
namespace {

// Follows a user from the text of the file to a login. ParseUsers turns the text into User
// entries, LoadUsers does the same for a file but also judges its mode and kind, and
// PasswordMatches compares a stored password or verifier with the one offered. The last test hands
// parsed users to an engine and logs in with them. A refused text or file leaves the user list
// empty and an error message behind.
TEST(NutUsers, ParsesTheUsersLayout) {
  const char* text =
      "# who may follow this UPS\n"
      "[alpha]\n"
      "  password = \"two words\"   # quoted\n"
      "  upsmon secondary\n"
      "[beta]\n"
      "\tpassword=s#cret\\\"x\n"
      "\tupsmon master\n"
      "[gamma]\n"
      "  password =x\n";
  std::vector<User> users;
  std::string error;
  ASSERT_EQ(ParseUsers(text, users, error), UsersResult::kLoaded) << error;
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].name, "alpha");
  // The quotes are gone, the space inside them is kept and the comment after them is dropped.
  EXPECT_EQ(users[0].password, "two words");
  EXPECT_EQ(users[0].right, Right::kSecondary);
  EXPECT_EQ(users[1].password, "s");  // '#' outside quotes starts a comment
  // The text says "master", which gives the same right as "primary".
  EXPECT_EQ(users[1].right, Right::kPrimary);
  EXPECT_EQ(users[2].password, "x");
  // A user without an upsmon line is still loaded, but with no right.
  EXPECT_EQ(users[2].right, Right::kNone);
}

TEST(NutUsers, RefusesBrokenFilesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Lines count from 1. A missing password is reported by user instead, as no single line is at
  // fault. An unquoted password may be one word only, so "a b" is refused rather than cut short.
  const Case cases[] = {
      {"password = x\n", "line 1: setting outside a [user] section"},
      {"[a]\n password = x\n upsmon boss\n", "line 3: upsmon takes primary or secondary"},
      {"[a]\n password = \"x\n", "line 2: unreadable (quotes or bytes)"},
      {"[a]\n password = x\n[a]\n password = y\n", "line 3: user a given twice"},
      {"[a]\n upsmon primary\n", "user a has no password"},
      {"[a]\n password = a b\n", "line 2: password = <secret>"},
      {"[a]\n actions = SET\n", "line 2: unknown setting actions"},
      {"[]\n", "line 1: empty user name"},
  };
  for (const auto& c : cases) {
    // Starts with an entry, so that the check for an empty list shows that it was cleared.
    std::vector<User> users{{"old", "old", Right::kPrimary}};
    std::string error;
    EXPECT_EQ(ParseUsers(c.text, users, error), UsersResult::kBadSyntax) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(users.empty()) << "nothing half-loaded";
  }
}

TEST(NutUsers, AFileOthersMayReadIsRefused) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("nut-users-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / kUsersFileName).string();
  std::vector<User> users;
  std::string error;
  EXPECT_EQ(LoadUsers(path, users, error), UsersResult::kMissing);
  // The temporary stream closes at the end of the statement, so the text is on file before it is
  // loaded.
  std::ofstream(path) << "[a]\n password = x\n upsmon secondary\n";
  // Set explicitly, because the mode of a new file depends on the umask.
  chmod(path.c_str(), 0644);
  EXPECT_EQ(LoadUsers(path, users, error), UsersResult::kUnsafeMode);
  EXPECT_NE(error.find("chmod 600"), std::string::npos);
  EXPECT_TRUE(users.empty());
  chmod(path.c_str(), 0600);
  EXPECT_EQ(LoadUsers(path, users, error), UsersResult::kLoaded);
  EXPECT_EQ(users.size(), 1u);
  // Rewriting an existing file keeps its mode 0600, so this load gets as far as the syntax.
  std::ofstream(path) << "[a]\n bogus\n";
  EXPECT_EQ(LoadUsers(path, users, error), UsersResult::kBadSyntax);
  // LoadUsers puts the path in front of the parser's own message.
  EXPECT_EQ(error, path + ": line 2: unknown setting bogus");

  // A link planted in the file's place is refused, even to an owner-only
  // file with valid users.
  const std::string elsewhere = (dir / "elsewhere.conf").string();
  std::ofstream(elsewhere) << "[a]\n password = x\n upsmon primary\n";
  chmod(elsewhere.c_str(), 0600);
  // The old file has to go first, since create_symlink fails on an existing name.
  std::filesystem::remove(path);
  std::filesystem::create_symlink(elsewhere, path);
  EXPECT_EQ(LoadUsers(path, users, error), UsersResult::kUnreadable);
  EXPECT_EQ(error, path + ": is a symbolic link; refused");
  EXPECT_TRUE(users.empty());
  // Removes the link itself and does not follow it.
  std::filesystem::remove_all(dir);
}

TEST(NutUsers, PasswordsMatchOnlyExactly) {
  EXPECT_TRUE(PasswordMatches("secret", "secret"));
  EXPECT_FALSE(PasswordMatches("secret", "secre"));
  EXPECT_FALSE(PasswordMatches("secret", "secrets"));
  EXPECT_FALSE(PasswordMatches("secret", "Secret"));
  EXPECT_FALSE(PasswordMatches("", ""));  // an empty stored password never matches
  EXPECT_FALSE(PasswordMatches("", "x"));
  // Repeated text in both directions catches a comparison that wraps around the shorter string or
  // stops at its end.
  EXPECT_FALSE(PasswordMatches("abab", "ab"));
  EXPECT_FALSE(PasswordMatches("ab", "abab"));
}

TEST(NutUsers, AVerifierInTheFileChecksThePasswordWithoutHoldingIt) {
  const std::string verifier = MakePasswordVerifier("s3cret pw", PasswordCost::kCheapest);
  // A search from the end limited to position 0 finds the text only at the very start, so this is
  // a test for the prefix.
  ASSERT_EQ(verifier.rfind("$argon2id$", 0), 0u);
  std::vector<User> users;
  std::string error;
  ASSERT_EQ(ParseUsers("[mon]\n  password = \"" + verifier + "\"\n  upsmon primary\n", users, error),
            UsersResult::kLoaded)
      << error;
  ASSERT_EQ(users.size(), 1u);
  // The parser stores the verifier as written; telling it from a plain password is left to
  // PasswordMatches.
  EXPECT_EQ(users[0].password, verifier);
  EXPECT_TRUE(PasswordMatches(users[0].password, "s3cret pw"));
  EXPECT_FALSE(PasswordMatches(users[0].password, "s3cret"));
  EXPECT_FALSE(PasswordMatches(users[0].password, verifier)) << "the verifier is no password";

  // Through the engine: LOGIN, PRIMARY and FSD take it.
  SharedUpsStatus status;
  EngineOptions o;
  o.users = users;
  Engine engine(o, status);
  const int id = engine.Open("192.0.2.4");
  // The password contains a space, so the protocol line needs quotes around it, as the file does.
  for (const char* l : {"USERNAME mon", "PASSWORD \"s3cret pw\"", "LOGIN mainsguard"})
    EXPECT_EQ(engine.Handle(id, l).text, "OK\n") << l;
  // FSD is granted here to a user whose entry says "upsmon primary".
  EXPECT_EQ(engine.Handle(id, "FSD mainsguard").text, "OK FSD-SET\n");
  const int wrong = engine.Open("192.0.2.5");
  engine.Handle(wrong, "USERNAME mon");
  engine.Handle(wrong, "PASSWORD s3cret");
  // The replies to the two lines before are not looked at; what counts is that a wrong password
  // does not get past LOGIN.
  EXPECT_EQ(engine.Handle(wrong, "LOGIN mainsguard").text, "ERR ACCESS-DENIED\n");
}

}  // namespace
}  // namespace mg::nut
