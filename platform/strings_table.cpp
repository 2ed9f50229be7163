/*
 * Turns the text of a table file into an id-to-text map and serves it through numeric handles.
 * Load maps the library path to a table file, asks the subclass for a version token, and either
 * reuses the cached table or reads and parses the file afresh. Cache entries and handles share
 * ownership of a parsed table, so replacing a cache entry leaves texts behind open handles intact.
 * Parsing faults gather in the table and are copied to a report list that TakeProblems empties.
 * The in-memory subclass supplies contents and versions from maps.
 */
#include "platform/strings_table.h"

#include <cctype>

namespace mg {
namespace {

constexpr std::uint32_t kMaxId = 65535;  // ids are 16-bit resource ids

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the last continuation byte. A lone 0xC3 at the end gives 0 + 1 >=
    // 1 and is refused before the loop below could read past the view.
    if (i + extra >= s.size()) return false;  // cut off at the end
    for (size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, which is below the two-byte minimum 0x80, so it is refused
    // as overlong.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Resolves the escapes of one text; unknown ones stay as written.
std::string Unescape(std::string_view raw, std::vector<std::string>& bad) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    if (i + 1 == raw.size()) {
      bad.push_back("a backslash ends the text (write \\\\ for a backslash)");
      out += '\\';
      continue;
    }
    // Consuming the escape letter here keeps an escaped backslash from starting another escape:
    // two backslashes followed by n give one backslash and the letter n, not a line feed.
    const char e = raw[++i];
    switch (e) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 's': out += ' '; break;
      case '\\': out += '\\'; break;
      default:
        bad.push_back(std::string("unknown escape \\") + e + " (kept as written)");
        out += '\\';
        out += e;
    }
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters because tolower is undefined for negative values, which bytes from 0x80 up
  // become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

LanguageTable ParseLanguageTable(std::string_view content) {
  LanguageTable table;
  std::map<std::uint32_t, int> firstLine;
  // Left in place, the mark would make the first line start with a non-digit, and an entry there
  // would be lost as having no id.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);

  int lineNo = 0;
  size_t start = 0;
  while (start < content.size()) {
    ++lineNo;
    const size_t nl = content.find('\n', start);
    std::string_view line = content.substr(start, nl == std::string_view::npos ? nl : nl - start);
    start = nl == std::string_view::npos ? content.size() : nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto problem = [&](const std::string& what) {
      table.problems.push_back("line " + std::to_string(lineNo) + ": " + what);
    };

    size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p == line.size() || line[p] == '#') continue;

    const size_t digitsStart = p;
    std::uint64_t id = 0;
    while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) {
      // Accumulation stops once the id passes the limit, so a long run of digits cannot overflow;
      // the value peaks at 65535 * 10 + 9 = 655359, still out of range for the check below.
      if (id <= kMaxId) id = id * 10 + static_cast<std::uint64_t>(line[p] - '0');
      ++p;
    }
    if (p == digitsStart) {
      problem("no id at the start of the line");
      continue;
    }
    if (id == 0 || id > kMaxId) {
      problem("id " + std::string(line.substr(digitsStart, p - digitsStart)) +
              " is outside 1..65535");
      continue;
    }
    bool tab = false;
    while (p < line.size() && IsBlank(line[p])) tab |= line[p++] == '\t';
    if (p < line.size() && line[p] == '=') {
      ++p;
    } else if (!tab) {
      problem("expected '=' or a tab after the id");
      continue;
    }
    while (p < line.size() && IsBlank(line[p])) ++p;
    // Trimming comes before unescaping, so a blank written as \s at either end survives.
    std::string_view raw = line.substr(p);
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);

    std::vector<std::string> bad;
    std::string text = Unescape(raw, bad);
    for (const auto& b : bad) problem(b);
    if (!ValidUtf8(text)) problem("the text is not valid UTF-8 (kept as it is)");

    const auto key = static_cast<std::uint32_t>(id);
    if (auto it = firstLine.find(key); it != firstLine.end()) {
      problem("id " + std::to_string(key) + " repeats line " + std::to_string(it->second) +
              " (the first text is kept)");
      continue;
    }
    firstLine[key] = lineNo;
    table.texts.emplace(key, std::move(text));
  }
  return table;
}

// A bare name gives a relative path, while a separator at position 0 keeps the root:
// "languageENG.dll" becomes "lang/english.lang", "/languageENG.dll" becomes "/lang/english.lang".
std::string LanguageTableFileName(std::string_view libraryPath) {
  const size_t cut = libraryPath.find_last_of("\\/");
  const std::string_view dir =
      cut == std::string_view::npos ? std::string_view{} : libraryPath.substr(0, cut);
  const std::string_view name =
      cut == std::string_view::npos ? libraryPath : libraryPath.substr(cut + 1);

  const std::string lower = Lower(name);
  std::string table;
  if (lower == "languageeng.dll") {
    table = "english.lang";
  } else if (lower == "languageger.dll") {
    table = "german.lang";
  } else if (lower.size() > 5 && lower.ends_with(".lang")) {
    // The name keeps its original letter case, since a file system may distinguish it; only the
    // comparison used the lowered copy.
    table = std::string(name);
  } else {
    return {};
  }
  if (cut == std::string_view::npos) return "lang/" + table;
  return std::string(dir) + "/lang/" + table;
}

LanguageModule TableLanguageStrings::Load(std::string_view path) {
  const std::string file = LanguageTableFileName(path);
  if (file.empty()) return 0;
  std::shared_ptr<const LanguageTable> table;
  // The version is taken before the content is read. If the file changes in between, the new
  // content is stored under the old token and the next load parses again; the reverse order could
  // keep stale content cached.
  const std::optional<std::string> version = TableVersion(file);
  auto cached = cache_.find(file);
  if (version && cached != cache_.end() && cached->second.version == *version) {
    table = cached->second.table;
  } else {
    std::optional<std::string> content = ReadTableFile(file);
    if (!content) {
      cache_.erase(file);
      return 0;
    }
    auto parsed = std::make_shared<LanguageTable>(ParseLanguageTable(*content));
    // The file is marked as reported only when it has problems, so one that was clean at first is
    // still reported if a later version is faulty.
    if (!parsed->problems.empty() && reported_.insert(file).second) {
      for (const auto& p : parsed->problems) problems_.push_back(file + " " + p);
    }
    table = parsed;
    if (version) {
      cache_[file] = Cached{*version, table};
    } else {
      cache_.erase(file);
    }
  }
  if (next_ == 0) next_ = 1;  // 0 is "no table", even after wrap-around
  const LanguageModule handle = next_++;
  loaded_[handle] = std::move(table);
  return handle;
}

std::string TableLanguageStrings::Text(LanguageModule module, std::uint32_t id) {
  auto it = loaded_.find(module);
  if (it == loaded_.end()) return {};
  auto text = it->second->texts.find(id);
  return text == it->second->texts.end() ? std::string{} : text->second;
}

void TableLanguageStrings::Free(LanguageModule module) { loaded_.erase(module); }

std::vector<std::string> TableLanguageStrings::TakeProblems() {
  std::vector<std::string> out;
  // The reported_ set is left alone, so emptying the list does not make the same file report
  // again.
  out.swap(problems_);
  return out;
}

void MemoryLanguageStrings::SetFile(std::string fileName, std::string content) {
  // The counter must be raised before fileName is moved from below. It also survives RemoveFile:
  // set, remove and set again gives version 3, so a table cached under version 1 is not mistaken
  // for the new content.
  ++generations_[fileName];
  files_[std::move(fileName)] = std::move(content);
}

void MemoryLanguageStrings::RemoveFile(const std::string& fileName) {
  ++generations_[fileName];
  files_.erase(fileName);
}

std::optional<std::string> MemoryLanguageStrings::TableVersion(const std::string& fileName) {
  if (files_.count(fileName) == 0) return std::nullopt;
  return std::to_string(generations_[fileName]);
}

std::optional<std::string> MemoryLanguageStrings::ReadTableFile(const std::string& fileName) {
  auto it = files_.find(fileName);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mg
