#pragma once
// The settings one run of the program works from, as last loaded or
// applied: one record per run (SettingsContext::settings), so that two runs in
// one process share nothing.
//
//   MonitorSettings     the PC-side settings (port, notifications, critical
//                       alarm, shutdown). The load and Apply copy them from
//                       the window's controls (CopySettingsFromControls);
//                       the monitoring works from this record alone, never
//                       from the controls, so an edit counts from Apply on.
//   upsMonitoring       tray monitoring on: MonitorSettings.UPSinstall as
//                       the last load or save of the settings found it
//                       (GenerateUPSMonitioringFlag).
//   gVar                expert options, only read from the store.
//   helpFile            the "helpfile" setting ("\UPSWHATSTHISHELPENG.HLP"
//                       or the German one), and applicationHelpFile the
//                       file the windows' context help uses: the program
//                       directory followed by it ('/' for the leading
//                       backslash).
//
// Threading: UI thread only.

#include <string>

#include "configuration/ups_parameters.h"
#include "settings/settings_records.h"

namespace mg {

struct SettingsState {
  MonitorSettingsRecord MonitorSettings;
  bool upsMonitoring = false;
  GVarRecord gVar;
  std::string helpFile{kDefaultHelpFile};
  std::string applicationHelpFile;
};

}  // namespace mg
