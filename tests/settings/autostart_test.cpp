// The desktop's log-in entry: Exec quoting that a path cannot escape, the
// file's contents, and an atomic replace.
#include "platform/linux/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace mg {
namespace {

// Reads an Exec value back the way a desktop reads it: first the key
// file's string escapes, then the quoting rules, then "%%" -> "%".
// Returns the argument vector, or {"<bad>"} for a malformed line.
std::vector<std::string> ParseExec(const std::string& value) {
  // Undoes the outer layer first: in the value "/a\\$b" the doubled backslash becomes one, leaving
  // "/a\$b" for the quoting pass, which yields /a$b. A backslash that ends the value is kept here
  // and makes the second pass return <bad>.
  std::string s;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      s.push_back(n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n);
    } else {
      s.push_back(value[i]);
    }
  }
  std::vector<std::string> args;
  std::string cur;
  // Kept apart from cur being empty, so that a quoted empty string still counts as an argument
  // while a run of spaces adds none.
  bool inArg = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ' ') {
      if (inArg) args.push_back(cur);
      cur.clear();
      inArg = false;
    } else if (c == '"') {
      inArg = true;
      // Runs to the closing quote and leaves i on it for the outer loop to step over. Text that
      // follows without a space joins the same argument.
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\') {
          if (++i >= s.size()) return {"<bad>"};
          // Inside quotes a backslash may stand only before one of these four characters; i now
          // points at the escaped one, which is pushed below.
          if (std::string_view("\"`$\\").find(s[i]) == std::string_view::npos) return {"<bad>"};
        } else if (s[i] == '`' || s[i] == '$') {
          return {"<bad>"};  // must have been escaped inside quotes
        } else if (s[i] == '%') {
          // A literal '%' is doubled inside quotes as well.
          if (++i >= s.size() || s[i] != '%') return {"<bad>"};
        }
        // For an escape or a doubled percent sign i has already moved to the second character, so
        // one character is stored for the pair.
        cur.push_back(s[i]);
      }
      if (i >= s.size()) return {"<bad>"};
    } else if (c == '%') {
      if (i + 1 >= s.size() || s[i + 1] != '%') return {"<bad>"};  // a field code
      cur.push_back('%');
      ++i;
      inArg = true;
    } else {
      // Space, double quote and percent sign are missing from this list because the branches above
      // have taken them. Bytes of a UTF-8 sequence match nothing here and pass through.
      if (std::string_view("\t\n'\\><~|&;$*?#()`").find(c) != std::string_view::npos) {
        return {"<bad>"};  // reserved outside quotes
      }
      cur.push_back(c);
      inArg = true;
    }
  }
  // The last argument has no space after it to push it.
  if (inArg) args.push_back(cur);
  return args;
}

// Gives the value of the first line that starts with "Exec=". Without such a line the result is
// empty, which ParseExec turns into no arguments, so a comparison with expected ones fails.
std::string ExecLine(const std::string& entry) {
  std::istringstream in(entry);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return {};
}

TEST(AutostartQuoting, AnyPathComesBackAsExactlyOneArgument) {
  // The last literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one.
  const std::string paths[] = {
      "/usr/bin/mainsguard",
      "/opt/my apps/mainsguard",
      "/home/u/$(reboot)/mainsguard",
      "/home/u/a;b&c|d/mainsguard",
      "/home/u/back\\slash/mainsguard",
      "/home/u/\"quoted\"/`cmd`/mainsguard",
      "/home/u/100%/%f/mainsguard",
      "/home/u/it's ~*?#<>/mainsguard",
      "/home/u/Gr\xC3\xBC\xC3\x9F" "e/mainsguard",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const auto entry = AutostartEntryText(path, "/RUN");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(ParseExec(ExecLine(*entry)), (std::vector<std::string>{path, "/RUN"}));
  }
}

// A machine root named in the environment comes back whole through env(1),
// whatever characters it holds; one that cannot be carried fails the entry.
TEST(AutostartQuoting, TheMachineRootComesBackThroughEnv) {
  for (const std::string root : {"/srv/ups", "/home/u/my root/$(reboot);x", "/home/u/100%/\"q\""}) {
    SCOPED_TRACE(root);
    const auto entry = AutostartEntryText("/opt/mains guard/mainsguard", "/RUN", root);
    ASSERT_TRUE(entry.has_value());
    // The assignment has to arrive as one argument, name and root together, or env would take the
    // part after a space for the program to run.
    EXPECT_EQ(ParseExec(ExecLine(*entry)),
              (std::vector<std::string>{"env", "MAINSGUARD_ROOT=" + root,
                                        "/opt/mains guard/mainsguard", "/RUN"}));
  }
  // An entry value is a single line, so a root with a line break yields no entry at all.
  EXPECT_FALSE(AutostartEntryText("/usr/bin/mainsguard", "/RUN", "/a\nExec=rm").has_value());
  XdgAutostart autostart("/nonexistent-dir", "/bad\troot");
  std::string error;
  EXPECT_FALSE(autostart.WriteEntry("/usr/bin/mainsguard", "/RUN", &error));
  // The directory does not exist either; the wording shows that the root was the reason for the
  // refusal.
  EXPECT_NE(error.find("machine root"), std::string::npos) << error;
}

TEST(AutostartQuoting, EscapesFollowTheDesktopEntryRules) {
  EXPECT_EQ(QuoteExecArgument("/usr/bin/mainsguard"), "/usr/bin/mainsguard");
  EXPECT_EQ(QuoteExecArgument("/a b"), "\"/a b\"");
  // Quoting turns $ into \$, then the key file's escaping doubles that backslash. A literal
  // backslash goes from one to two to four the same way, and the C++ literal doubles each once
  // more.
  EXPECT_EQ(QuoteExecArgument("/a$b"), "\"/a\\\\$b\"");     // a literal $ is \\$
  EXPECT_EQ(QuoteExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");  // a literal \ is four
  EXPECT_EQ(QuoteExecArgument("/100%"), "/100%%");
  // Refused are an empty argument, control characters including 0x7F, and broken UTF-8: 0xC3 needs
  // a continuation byte, and "(" is not one.
  for (std::string bad : {std::string(), std::string("/a\nExec=rm"), std::string("/a\tb"),
                          std::string("/a\x7f"), std::string("/bad\xC3(utf8")}) {
    EXPECT_FALSE(QuoteExecArgument(bad).has_value()) << bad;
    EXPECT_FALSE(AutostartEntryText(bad, "/RUN").has_value());
  }
}

// Gives each test a fresh directory of its own, removed afterwards with whatever the test put in
// it.
class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/mg-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};

TEST_F(XdgAutostartTest, WritesTheEntryAndReplacesItWhole) {
  XdgAutostart autostart(dir_ + "/config/autostart");  // directories made as needed
  std::string error;
  ASSERT_TRUE(autostart.WriteEntry("/opt/mains guard/mainsguard", "/RUN", &error)) << error;
  const std::string path = dir_ + "/config/autostart/mainsguard.desktop";
  EXPECT_EQ(autostart.EntryPath(), path);
  EXPECT_EQ(Slurp(path),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=mainsguard\n"
            "Comment=UPS monitor: watches the mains and shuts the computer down in good order\n"
            "Exec=\"/opt/mains guard/mainsguard\" /RUN\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The inode tells whether a new file has been put under the same name, which equal contents
  // could not show.
  const ino_t first = st.st_ino;

  // The same entry again leaves the file alone; a new argument replaces it.
  ASSERT_TRUE(autostart.WriteEntry("/opt/mains guard/mainsguard", "/RUN", &error));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, first);
  ASSERT_TRUE(autostart.WriteEntry("/opt/mains guard/mainsguard", "/DONOTHING", &error));
  EXPECT_EQ(ExecLine(Slurp(path)), "\"/opt/mains guard/mainsguard\" /DONOTHING");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ + "/config/autostart"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(XdgAutostartTest, FailuresLeaveTheOldEntryAndSayWhy) {
  XdgAutostart autostart(dir_);
  std::string error;
  ASSERT_TRUE(autostart.WriteEntry("/usr/bin/mainsguard", "/RUN", &error));
  // Taken after a good write, so that the comparison below covers the whole file byte for byte.
  const std::string before = Slurp(autostart.EntryPath());

  EXPECT_FALSE(autostart.WriteEntry("/usr/bin/x\nExec=/bin/evil", "/RUN", &error));
  EXPECT_NE(error.find("could not be written"), std::string::npos);
  EXPECT_EQ(Slurp(autostart.EntryPath()), before);

  std::ofstream(dir_ + "/file") << "x";
  XdgAutostart blocked(dir_ + "/file/autostart");  // a file where a directory must go
  // Text left from the refusal above would otherwise satisfy the last check by itself.
  error.clear();
  EXPECT_FALSE(blocked.WriteEntry("/usr/bin/mainsguard", "/RUN", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(XdgAutostartTest, DirectoryComesFromTheEnvironment) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate what getenv returned.
  const std::string savedConfig = oldConfig ? oldConfig : "";
  const std::string savedHome = oldHome ? oldHome : "";

  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(XdgAutostart::DefaultDirectory(), "/cfg/autostart");
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
  EXPECT_EQ(XdgAutostart::DefaultDirectory(), "/home/someone/.config/autostart");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(XdgAutostart::DefaultDirectory(), "/home/someone/.config/autostart");

  // The old pointers are only tested for null here, to tell a variable that was unset from one
  // that was empty. The environment belongs to the whole process, so later tests would see a
  // changed HOME; the checks above are EXPECTs, so a failed one still reaches this point.
  oldConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace mg
