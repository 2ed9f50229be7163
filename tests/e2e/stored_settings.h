#pragma once
// Settings the end-to-end tests put in a machine root's store before the
// program under test starts.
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

}  // namespace mg
