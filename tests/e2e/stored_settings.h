#pragma once
// Settings the end-to-end tests put in a machine root's store before the
// program under test starts, and the whole store read back.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"

namespace mg {

// Monitoring on, the critical alarm on with 0 minutes, a plain shutdown,
// a missing UPS not ignored; then any further values given.
inline void StoreCriticalAlarmSettings(
    const std::filesystem::path& root,
    const std::vector<std::pair<std::string, std::string>>& more = {}) {
  SqliteRegistry registry(root.string());
  std::vector<std::pair<std::string, std::string>> values = {
      {"chkUPSinstall", "1"},         {"chkEnableNotifications", "1"},
      {"chkEnableCriticalAlarmTime", "1"}, {"txtCriticalAlarmTime", "0"},
      {"cboShutDownOption", "1"},     {"chkIgnoreMissingUPS", "0"}};
  values.insert(values.end(), more.begin(), more.end());
  for (const auto& [name, value] : values) {
    SaveRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                      StoreValue{value});
  }
}

// A value of the configuration key as the program reads it ("" when absent).
inline std::string Stored(const std::filesystem::path& root, const char* name) {
  SqliteRegistry registry(root.string());
  const std::string v = ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, name);
  return v == kNotFound ? std::string() : v;
}

// A number of the configuration key (the store keeps these as DWORDs,
// which read as "001"); -1 when absent or not a number.
inline long StoredNumber(const std::filesystem::path& root, const char* name) {
  const std::string v = Stored(root, name);
  return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos ? std::stol(v) : -1;
}

// Every value of the settings store in `root`, one line each, in a fixed
// order.
inline std::string StoreDump(const std::filesystem::path& root) {
  sqlite3* db = nullptr;
  std::string dump;
  const std::string path = (root / "registry.sqlite").string();
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT hive, path, name, type, hex(data) FROM reg_values "
                           "ORDER BY hive, path, name",
                           -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c) {
          const unsigned char* t = sqlite3_column_text(st, c);
          dump += (c ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
        }
        dump += "\n";
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return dump;
}

}  // namespace mg
