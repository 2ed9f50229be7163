#pragma once
// Moving the settings between the store, the main window's controls and the
// records MonitorSettings of ctx.settings (settings/settings_state.h) and
// parameterSnapshot of ctx.configuration (configuration/configuration_state.h).
//
// The window's settings are stored under the names of the controls that
// show them, in the configuration key (kConfigurationKey, HKEY_LOCAL_MACHINE):
// check boxes and list indices as REG_DWORD, numeric text boxes as the
// REG_DWORD of their number, the port and the program path as REG_SZ. The
// start command "UpsStart" goes to the Run key and, through ctx.autostart,
// to the desktop's log-in entry. Which values, in which order, of which
// type: the table in settings/stored_settings.h.
//
// Every function needs the window's controls (ctx.storedControls); without
// them nothing happens. Without
// ctx.registry every value reads as absent and nothing is stored.
// Threading: UI thread only.

#include <string>

namespace mg {

struct SettingsContext;
struct SettingsState;

// Runs once per load of the main window: the port list COM1..COM9, the
// battery catalogue, LoadRegistrySettings, the battery list, then selects
// the stored battery type. When the list cannot take that index (typically
// no catalogue was found) it shows "UPS-Configurationfile not found!",
// two CRs, "Abnormal programm termination!" (exclamation icon, application
// title), ends the run through ctx.settingsEvents (EndProcess) with
// kAbnormalTerminationExitCode and returns false: the caller must stop the
// load at once. Otherwise shows "not connected" in status bar panel 3 and
// the tray icon 2 / tooltip 1401, and returns true.
bool GetRegistrySettings(SettingsContext& ctx);

// Reads gVar, applies the first-run rule (no "chkUPSinstall", or a
// "ProgramVersion" other than the running one: port COM1, battery index 1,
// the defaults button, English language and help, and a save), then fills
// the controls from every stored value in the fixed order (each setting
// fires the control's handler), fills MonitorSettings, takes the parameter
// snapshot and sets upsMonitoring (all in ctx.settings).
//
// Values that are absent leave their control as it is. Values the control
// cannot take are skipped the same way: a check box value other than 0 or
// 1, a list index the list does not have, a port name that is not in the
// port list. A port list left without a selection falls back to COM1.
void LoadRegistrySettings(SettingsContext& ctx);

struct SaveOutcome {
  bool stored = false;             // the whole save landed in the store
  bool autostartWritten = false;   // the desktop's log-in entry is up to date
  std::string autostartError;      // why it is not (empty when no autostart is wired)
};

// Writes every window setting from the controls, "ProgramVersion" and the
// start command, in the fixed order, inside one store batch: a failing
// write or a crash part-way leaves the store exactly as it was before. Only
// after the batch is committed is the desktop's log-in entry brought in
// line with "UpsStart". Nothing is shown to the user; the outcome tells
// the caller what happened.
SaveOutcome SaveRegistrySettings(SettingsContext& ctx);

// "UpsStart": the program's path and " /RUN" (run) or " /DONOTHING".
std::string UpsStartCommand(SettingsContext& ctx, bool run);

// MonitorSettings from the controls, and the snapshot's battery type index
// from cmbAccuType. A text box whose text is not a whole number that fits
// its field leaves the field as it was.
void CopySettingsFromControls(SettingsContext& ctx);

// Cancel: MonitorSettings back into its controls; and the snapshot back into
// the UPS-parameter controls when the UPS is not in its boot loader, the
// UPS settings may be edited and the configuration was read since the
// window loaded (PFL only from firmware "02.00").
void RestoreControlsFromSettings(SettingsContext& ctx);

// upsMonitoring = (MonitorSettings.UPSinstall == 1).
void GenerateUPSMonitioringFlag(SettingsState& settings);

}  // namespace mg
