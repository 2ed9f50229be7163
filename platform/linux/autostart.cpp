/*
 * Builds the text of a desktop entry that starts a program at log-in, and installs it by replacing
 * the old file in one step. WriteEntry gets the text from AutostartEntryText, which passes each
 * argument through QuoteExecArgument and gives up when one cannot be expressed; only then is the
 * disk touched. The directory is settled once, in the constructor; when none was found it stays
 * empty and WriteEntry fails.
 */
#include "platform/linux/autostart.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace mg {

namespace {

// Characters that make the desktop entry rules require quoting.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The lead byte tells how many continuation bytes must follow, each of the form 10xxxxxx. An empty
// string passes, so the caller tests for that itself.
bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int more;
    if (c < 0x80) {
      more = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
    } else {
      return false;  // stray continuation byte, overlong lead or out of range
    }
    // The extra 1 lets an ASCII byte at the very end pass, while a sequence cut off by the end
    // fails: for a lone 0xC3, i + more is 1 and the size is 1, so it is refused.
    if (i + more >= s.size() + (more == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// mkdir -p with owner-only rights for what we create (the XDG base
// directories are meant to be private).
bool MakeDirs(const std::string& dir, std::string* error) {
  if (dir.empty()) return false;
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips the leading slash: "/a/b" gives "/a", then "/a/b". The last
    // round finds no slash and takes the whole path.
    pos = dir.find('/', pos + 1);
    partial = dir.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = Errno("cannot create " + partial);
      return false;
    }
  }
  // mkdir also reports EEXIST when a plain file has that name, so the final path is checked on its
  // own.
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = dir + " is not a directory";
    return false;
  }
  return true;
}

bool SameContent(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str() == text;
}

}  // namespace

std::optional<std::string> QuoteExecArgument(std::string_view arg) {
  if (arg.empty() || !ValidUtf8(arg)) return std::nullopt;
  // Unsigned, so that the bytes of a multibyte character, 0x80 and up, do not compare as below
  // 0x20.
  for (unsigned char c : arg) {
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  const bool quote = arg.find_first_of(kReserved) != std::string_view::npos;
  // First the quoting level, then the string level of the key file ('\'
  // doubled) and the field-code level ('%' doubled): a literal backslash in
  // a quoted argument ends up as four.
  std::string quoted;
  if (quote) quoted.push_back('"');
  for (char c : arg) {
    // Example: a b\c becomes "a b\\c" in this loop and "a b\\\\c" in the next.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted.push_back('\\');
    quoted.push_back(c);
  }
  if (quote) quoted.push_back('"');
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> AutostartEntryText(std::string_view programPath,
                                              std::string_view argument,
                                              std::string_view machineRoot) {
  const auto program = QuoteExecArgument(programPath);
  const auto arg = QuoteExecArgument(argument);
  if (!program || !arg) return std::nullopt;
  // The variable goes through env(1): Exec runs a program, not a shell, so
  // an assignment in front of the command would be taken as its name.
  std::string prefix;
  if (!machineRoot.empty()) {
    // Name and value are quoted together, so a root such as /srv/a b reaches env as one argument.
    const auto root = QuoteExecArgument("MAINSGUARD_ROOT=" + std::string(machineRoot));
    if (!root) return std::nullopt;
    prefix = "env " + *root + " ";
  }
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=mainsguard\n";
  text += "Comment=UPS monitor: watches the mains and shuts the computer down in good order\n";
  text += "Exec=" + prefix + *program + " " + *arg + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

XdgAutostart::XdgAutostart(std::string directory, std::string machineRoot)
    : dir_(directory.empty() ? DefaultDirectory() : std::move(directory)),
      machineRoot_(std::move(machineRoot)) {}

std::string XdgAutostart::DefaultDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (config && config[0] == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] == '/' ? home : "";
  if (h.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) return {};
  return h + "/.config/autostart";
}

std::string XdgAutostart::EntryPath() const {
  return dir_.empty() ? std::string() : dir_ + "/" + std::string(kAutostartFileName);
}

bool XdgAutostart::WriteEntry(std::string_view programPath, std::string_view argument,
                              std::string* error) {
  const auto fail = [error](std::string message) {
    if (error) *error = "The start entry could not be written: " + std::move(message);
    return false;
  };
  if (dir_.empty()) return fail("no home directory is known");
  const auto text = AutostartEntryText(programPath, argument, machineRoot_);
  if (!text) return fail("the program path or the machine root cannot be put in a desktop entry");
  std::string dirError;
  if (!MakeDirs(dir_, &dirError)) return fail(dirError);
  const std::string path = EntryPath();
  if (SameContent(path, *text)) return true;

  std::string tmp = path + ".XXXXXX";
  // mkstemp fills in the X's in place, so tmp is the real name from here on. The file sits in the
  // target directory because rename cannot cross file systems.
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return fail(Errno("cannot create a file in " + dir_));
  bool ok = fchmod(fd, 0644) == 0;
  std::size_t done = 0;
  while (ok && done < text->size()) {
    const ssize_t n = write(fd, text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The reason is put into words at once, before close or unlink can change errno.
  std::string why = ok ? std::string() : Errno("cannot write " + tmp);
  // The data must be on disk before the rename, else a crash could leave the final name on an
  // incomplete file.
  if (ok && fsync(fd) != 0) {
    ok = false;
    why = Errno("cannot sync " + tmp);
  }
  // Runs after a failure too, so the descriptor is released; testing ok keeps the first reason.
  if (close(fd) != 0 && ok) {
    ok = false;
    why = Errno("cannot close " + tmp);
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = Errno("cannot replace " + path);
  }
  if (!ok) {
    unlink(tmp.c_str());
    return fail(why);
  }
  // Make the rename itself durable.
  if (const int dfd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    // Best effort: the new entry is already in place, so a failure here does not change the
    // result.
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace mg
