#include "platform/linux/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

namespace mg {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key lines: the trimmed value
};

Parsed Classify(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return {};
  if (t.front() == '[') {
    std::string_view inner = t.substr(1);
    const size_t close = inner.find(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    return {Kind::Section, Trim(inner), {}};
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return {Kind::Key, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// The file's bytes (nullopt when it cannot be read as a regular file, with
// errno telling why).
std::optional<std::string> ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fd);
  return out;
}

// Lines without their '\n' (a CR before it stays part of the line).
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view WithoutBom(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  return text;
}

// The raw value of key in section, or nullopt when the file, section or
// key is missing. *lineNumber (when given) receives the key's line, from 1.
std::optional<std::string> Lookup(std::string_view file, std::string_view section,
                                  std::string_view key, int* lineNumber = nullptr) {
  const std::optional<std::string> content = ReadWhole(std::string(file));
  if (!content) return std::nullopt;
  bool inSection = false, seenSection = false;
  int number = 0;
  for (std::string_view line : SplitLines(WithoutBom(*content))) {
    ++number;
    const Parsed p = Classify(line);
    if (p.kind == Kind::Section) {
      if (seenSection) return std::nullopt;  // only the first matching section counts
      inSection = SameName(p.name, section);
      seenSection = inSection;
    } else if (p.kind == Kind::Key && inSection && SameName(p.name, key)) {
      std::string_view v = p.value;
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      if (lineNumber != nullptr) *lineNumber = number;
      return std::string(v);
    }
  }
  return std::nullopt;
}

bool WriteAllAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = dir + (dir == "." ? "/." : ".") + base + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      ok = false;
    }
  }
  ok = ok && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);  // makes the rename itself durable
    ::close(dfd);
  }
  return true;
}

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

// A name that a read could never find again: reads compare the asked name
// with the trimmed name in the file, so blanks around it never match.
bool BlanksAround(std::string_view name) { return Trim(name) != name; }

}  // namespace

std::string IniProfile::GetString(std::string_view file, std::string_view section,
                                  std::string_view key, std::string_view def,
                                  std::size_t maxChars) {
  std::optional<std::string> value = Lookup(file, section, key);
  if (!value) {
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
    value = std::string(def);
  }
  if (value->size() > maxChars) value->resize(maxChars);
  return *value;
}

int IniProfile::LineOf(std::string_view file, std::string_view section, std::string_view key) {
  int line = 0;
  return Lookup(file, section, key, &line) ? line : 0;
}

int IniProfile::GetInt(std::string_view file, std::string_view section, std::string_view key,
                       int def) {
  const std::optional<std::string> value = Lookup(file, section, key);
  if (!value) return def;
  std::string_view s = *value;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

namespace {

bool Writable(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view breaks("\r\n\0", 3);
  if (HasAny(section, breaks) || HasAny(key, breaks) || HasAny(value, breaks) ||
      HasAny(section, "]") || HasAny(key, "=") || Trim(key).empty())
    return false;
  // "key=value" whose key starts with '[' reads back as a section line, one
  // starting with ';' as a comment: the value would be lost, and a section
  // line would end the section for every key after it. Names with blanks
  // around them could never be found again.
  return !(key.front() == '[' || key.front() == ';' || BlanksAround(section) ||
           BlanksAround(key));
}

// The file's content with one key replaced or added (see the header).
std::string WithKey(const std::string& content, std::string_view section, std::string_view key,
                    std::string_view value) {
  const bool hasBom = content.substr(0, kBom.size()) == kBom;
  std::string_view body = WithoutBom(content);
  std::vector<std::string_view> lines = SplitLines(body);
  const size_t firstNl = body.find('\n');
  const bool crlf = firstNl != std::string_view::npos && firstNl > 0 && body[firstNl - 1] == '\r';
  const std::string cr = crlf ? "\r" : "";

  std::string keyLine = std::string(key) + "=" + std::string(value) + cr;
  std::vector<std::string> extra;  // owns the new lines the views point into
  extra.reserve(2);
  long sectionAt = -1, keyAt = -1, lastFilled = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Parsed p = Classify(lines[i]);
    if (p.kind == Kind::Section) {
      if (sectionAt >= 0) break;
      if (SameName(p.name, section)) sectionAt = lastFilled = static_cast<long>(i);
      continue;
    }
    if (sectionAt < 0) continue;
    if (!Trim(lines[i]).empty()) lastFilled = static_cast<long>(i);
    if (p.kind == Kind::Key && SameName(p.name, key)) {
      keyAt = static_cast<long>(i);
      break;
    }
  }
  if (keyAt >= 0) {
    if (lines[keyAt].empty() || lines[keyAt].back() != '\r') keyLine.resize(keyLine.size() - cr.size());
    lines[keyAt] = extra.emplace_back(std::move(keyLine));
  } else if (sectionAt >= 0) {
    lines.insert(lines.begin() + lastFilled + 1, extra.emplace_back(std::move(keyLine)));
  } else {
    lines.push_back(extra.emplace_back("[" + std::string(section) + "]" + cr));
    lines.push_back(extra.emplace_back(std::move(keyLine)));
  }

  std::string out = hasBom ? std::string(kBom) : std::string();
  for (std::string_view line : lines) {
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// Reads the file (through a symbolic link to what it names) with its mode;
// a missing file reads as empty, mode 0644. false when it cannot be read.
bool ReadForWrite(std::string_view file, std::string* path, std::string* content, mode_t* mode) {
  *path = std::string(file);
  // Write through a symbolic link to the file it names, not over the link.
  if (char* real = realpath(path->c_str(), nullptr)) {
    *path = real;
    std::free(real);
  }
  *mode = 0644;
  content->clear();
  if (std::optional<std::string> old = ReadWhole(*path)) {
    *content = std::move(*old);
    struct stat st;
    if (stat(path->c_str(), &st) == 0) *mode = st.st_mode & 07777;
    return true;
  }
  return errno == ENOENT;
}

}  // namespace

bool IniProfile::WriteString(std::string_view file, std::string_view section,
                             std::string_view key, std::string_view value) {
  if (file.empty() || !Writable(section, key, value)) return false;
  std::string path, content;
  mode_t mode;
  if (!ReadForWrite(file, &path, &content, &mode)) return false;
  return WriteAllAtomically(path, WithKey(content, section, key, value), mode);
}

bool IniProfile::WriteStrings(std::string_view file, std::string_view section,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
  if (file.empty()) return false;
  for (const auto& [key, value] : entries)
    if (!Writable(section, key, value)) return false;
  std::string path, content;
  mode_t mode;
  if (!ReadForWrite(file, &path, &content, &mode)) return false;
  for (const auto& [key, value] : entries) content = WithKey(content, section, key, value);
  return WriteAllAtomically(path, content, mode);
}

bool IniProfile::FileExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat st;
  return stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace mg
