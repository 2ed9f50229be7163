/*
 * Answers file queries from an in-memory map of names per directory and logs each listing and
 * deletion request. Deletion and existence checks cut a path after its last slash, so the
 * directory part keeps its trailing '/' and must match a key of files exactly. A deletion erases
 * the name, so later listings no longer show it.
 */
#include "platform/fake/fake_system.h"

#include <fnmatch.h>

#include <algorithm>

namespace mg {

std::vector<std::string> FakeSystemInfo::ListFiles(std::string_view dir, std::string_view pattern) {
  listed.push_back(std::string(dir) + "|" + std::string(pattern));
  std::vector<std::string> out;
  const auto it = files.find(std::string(dir));
  if (it == files.end()) return out;
  const std::string pat(pattern);
  for (const std::string& name : it->second) {
    if (fnmatch(pat.c_str(), name.c_str(), 0) == 0) out.push_back(name);
  }
  return out;
}

bool FakeSystemInfo::DeleteFile(std::string_view path) {
  const std::string p(path);
  deleteAttempts.push_back(p);
  // The attempt is already logged here, so tests also see tries on locked files.
  if (locked.count(p)) return false;
  const auto slash = p.rfind('/');
  // "/tmp/a.log" gives "/tmp/" and "a.log".
  const std::string dir = p.substr(0, slash + 1);
  const std::string name = p.substr(slash + 1);
  auto it = files.find(dir);
  if (it == files.end()) return false;
  auto& names = it->second;
  const auto pos = std::find(names.begin(), names.end(), name);
  if (pos == names.end()) return false;
  names.erase(pos);
  return true;
}

bool FakeSystemInfo::DirectoryExists(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return directories.count(p) > 0 || files.count(p + "/") > 0;
}

bool FakeSystemInfo::FileExists(std::string_view path) {
  const std::string p(path);
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return false;
  const auto it = files.find(p.substr(0, slash + 1));
  if (it == files.end()) return false;
  return std::find(it->second.begin(), it->second.end(), p.substr(slash + 1)) != it->second.end();
}

}  // namespace mg
