#pragma once
// What the UPS parameter model works with: the link (LinkContext), the
// files and the program directory the battery catalogue comes from, the
// UPS settings tab, the records of the catalogue and of the values sent,
// and where the values read from the UPS are mirrored (the machine's store,
// above this folder: ParameterMirror). The shell's AppContext extends it.
//
// Threading: UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "configuration/configuration_state.h"
#include "protocol/link_context.h"

namespace mg {

class Profile;
class SystemInfo;
struct UpsSettingsControls;
struct BatteryCatalogue;
struct UpsParameters;

// Where the configuration read keeps a copy of what the UPS holds, value by
// value, as text under its mirror name. The session implements it with
// the machine's store; without an open store nothing is kept.
class ParameterMirror {
 public:
  virtual void MirrorNumber(std::string_view name, long long value) = 0;
  virtual void MirrorText(std::string_view name, const std::string& text) = 0;

 protected:
  ~ParameterMirror() = default;
};

// LinkContext is a virtual base: the firmware's context builds on the same
// link, and a context that has both holds one link.
struct ConfigurationContext : virtual LinkContext {
  Profile* profile = nullptr;            // INI files (the battery catalogue)
  SystemInfo* system = nullptr;          // the program directory
  UpsSettingsControls* upsSettings = nullptr;  // set with the main window
  // Records that live for the whole run: the battery catalogue as last read
  // (BatteryTable, index i = cmbAccuType item i) and the values last sent to
  // the UPS. Commands read the first and write the second; may be nullptr
  // where nothing needs them.
  BatteryCatalogue* catalogue = nullptr;
  UpsParameters* upsParameters = nullptr;
  ParameterMirror* mirror = nullptr;     // nullptr: nothing is mirrored

  // Nesting count of AccuTypeCheckHold (configuration/battery_window.h):
  // while above zero the battery type's click handler keeps still.
  int accuTypeCheckHolds = 0;

  ConfigurationState configuration;
};

}  // namespace mg
