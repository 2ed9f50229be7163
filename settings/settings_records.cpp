#include "settings/settings_records.h"

namespace mg {

MonitorSettingsRecord MonitorSettings;
GVarRecord gVar;
ParameterSnapshot g_parameterSnapshot;
bool g_upsMonitoring = false;
std::string g_registryKey{kConfigurationKey};
std::string g_helpFile{kDefaultHelpFile};
std::string g_applicationHelpFile;

std::string ProgramVersionText() {
  return std::to_string(MG_VERSION_MAJOR) + "." + std::to_string(MG_VERSION_MINOR) + "." +
         std::to_string(MG_VERSION_PATCH);
}

void ResetSettingsState() {
  MonitorSettings = {};
  gVar = {};
  g_parameterSnapshot = {};
  g_upsMonitoring = false;
  g_registryKey = std::string(kConfigurationKey);
  g_helpFile = std::string(kDefaultHelpFile);
  g_applicationHelpFile.clear();
}

}  // namespace mg
