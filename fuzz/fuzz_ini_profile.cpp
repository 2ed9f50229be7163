// The INI reader and writer on any file content.
//
// Input: a first line "section|key|value" (the write to try), then the
// file's bytes. Checks: reads never exceed their size limit; a write that
// is accepted reads back as written (blanks around the value and one pair
// of matching quotes dropped, as every read does); and it leaves every
// other key of the file as it read before.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/ini_profile.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/mg-fuzz-ini-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    return std::string(tmpl);
  }();
  return dir;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// What a read gives for a value written as `value`.
std::string ReadsAs(std::string_view value) {
  std::string_view v = TrimBlanks(value);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  std::string out(v);
  if (out.size() > 254) out.resize(254);
  return out;
}

struct Probe {
  const char* section;
  const char* key;
};
constexpr Probe kProbes[] = {{"BATTERY", "NrOfEntries"}, {"BATTERY", "BatteryName0"},
                             {"a", "b"}, {"s", "k"}, {"", ""}, {"S", "K"}, {"x", "y"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  const std::string_view header = input.substr(0, nl);
  const std::string_view content = nl == std::string_view::npos ? "" : input.substr(nl + 1);
  const std::string file = Dir() + "/profile.ini";
  WriteFile(file, content);

  mg::IniProfile ini;
  std::vector<std::string> before;
  for (const Probe& p : kProbes) {
    std::string v = ini.GetString(file, p.section, p.key, "<none>", 254);
    if (v.size() > 254) std::abort();
    if (ini.GetString(file, p.section, p.key, "", 3).size() > 3) std::abort();
    (void)ini.GetInt(file, p.section, p.key, -7);
    before.push_back(std::move(v));
  }

  const std::size_t bar1 = header.find('|');
  const std::size_t bar2 = bar1 == std::string_view::npos ? bar1 : header.find('|', bar1 + 1);
  if (bar2 == std::string_view::npos) return 0;
  const std::string section(header.substr(0, bar1));
  const std::string key(header.substr(bar1 + 1, bar2 - bar1 - 1));
  const std::string value(header.substr(bar2 + 1));
  if (!ini.WriteString(file, section, key, value)) return 0;

  if (ini.GetString(file, section, key, "<none>", 254) != ReadsAs(value)) std::abort();
  for (std::size_t i = 0; i < std::size(kProbes); ++i) {
    const Probe& p = kProbes[i];
    std::string lowerS(p.section), lowerK(p.key), ws(section), wk(key);
    for (auto* s : {&lowerS, &lowerK, &ws, &wk})
      for (char& c : *s) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    if (lowerS == ws && lowerK == wk) continue;  // the key that was written
    if (ini.GetString(file, p.section, p.key, "<none>", 254) != before[i]) std::abort();
  }
  return 0;
}
