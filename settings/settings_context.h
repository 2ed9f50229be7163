#pragma once
// What the settings load, save, export and import work with: the UPS
// parameter model's context (ConfigurationContext, for the battery
// catalogue and the parameter snapshot), the machine's store, the file
// dialogs, the desktop's log-in entry, the window's controls of the stored
// settings (StoredSettingControls), the settings' record and the texts of
// the run, and what the settings ask of the layers above them
// (SettingsEvents). The shell's AppContext extends it.
//
// Threading: UI thread only.

#include "configuration/configuration_context.h"
#include "settings/settings_state.h"
#include "support/text_state.h"

namespace mg {

class RegistryBackend;
class FileDialogs;
class Autostart;
struct StoredSettingControls;

// What the settings load needs from the run above it. The session
// implements it.
class SettingsEvents {
 public:
  // Ends the run with exitCode (the load found no usable battery list).
  virtual void EndProcess(int exitCode) = 0;
  // The main window's load stopped a running monitoring service, which
  // keeps the port; the window then serves for configuration only.
  virtual bool ServiceWasRunning() = 0;

 protected:
  ~SettingsEvents() = default;
};

struct SettingsContext : ConfigurationContext {
  RegistryBackend* registry = nullptr;   // the machine's settings store
  FileDialogs* fileDialogs = nullptr;    // open and save dialogs (platform/file_dialogs.h)
  Autostart* autostart = nullptr;        // the desktop's start-at-log-in entry (may be nullptr)
  // The window's controls the stored settings live in (SetMainWindow sets
  // them with the window; nullptr without one).
  StoredSettingControls* storedControls = nullptr;
  // Implemented above the settings; a load that needs it while it is
  // missing reports missing wiring.
  SettingsEvents* settingsEvents = nullptr;

  SettingsState settings;
  // The texts of this run (support/text_state.h).
  TextState texts;
};

}  // namespace mg
