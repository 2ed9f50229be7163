// Loading the settings: GetRegistrySettings, LoadRegistrySettings and the
// two record copies (CopySettingsFromControls, RestoreControlsFromSettings).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "configuration/battery_catalogue.h"
#include "configuration/battery_window.h"
#include "configuration/read_configuration.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/controls.h"
#include "protocol/replies.h"
#include "protocol/status_controls.h"
#include "protocol/version_gates.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_context.h"
#include "settings/settings_records.h"
#include "settings/stored_settings.h"
#include "support/language.h"
#include "support/text_number.h"

namespace mg {

namespace {

constexpr int kComPortCount = 9;
constexpr std::string_view kFatalFirstLine = "UPS-Configurationfile not found!";
constexpr std::string_view kFatalSecondLine = "Abnormal programm termination!";

// A stored value as text; nullopt when it is absent ("Not Found").
std::optional<std::string> Stored(SettingsContext& ctx, std::string_view name) {
  if (ctx.registry == nullptr) return std::nullopt;
  std::string text = ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, name);
  if (text == kNotFound) return std::nullopt;
  return text;
}

// The whole number a stored text stands for (text-to-number rule, halves to
// even), saturated to 64 bits.
std::int64_t StoredNumber(const std::string& text) { return RoundHalfEven(TextToNumber(text)); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Selects the port list's item with this text; a text the list does not
// have ("COM0", "COM12", a number) changes nothing.
void SelectPortText(ComboBox& ports, std::string_view text) {
  for (int i = 0; i < ports.ListCount(); ++i) {
    if (SameIgnoringCase(ports.ListItem(i), text)) {
      (void)ports.SetListIndex(i);
      return;
    }
  }
}

// One window setting from the store into its control. An absent value
// leaves the control as it is, and so does one the control cannot take: a
// check box value other than 0 or 1, a list index the list lacks, a port
// name the port list lacks. Numbers show as plain decimal ("005" -> "5").
void LoadSetting(SettingsContext& ctx, StoredSettingControls& w, const StoredSetting& s) {
  if (s.kind == SettingKind::Version || s.kind == SettingKind::Start) return;
  const auto text = Stored(ctx, s.name);
  if (!text) return;
  switch (s.kind) {
    case SettingKind::Check:
      if (const std::int64_t n = StoredNumber(*text); n == 0 || n == 1) {
        CheckOf(w, s).SetValue(static_cast<int>(n));
      }
      break;
    case SettingKind::Number: TextOf(w, s).SetText(std::to_string(StoredNumber(*text))); break;
    case SettingKind::Index: (void)ListOf(w, s).SetListIndex(TextToInt(*text)); break;
    case SettingKind::Port: SelectPortText(ListOf(w, s), *text); break;
    case SettingKind::Path: TextOf(w, s).SetText(*text); break;
    case SettingKind::Level: {
      // Only 180 and 215 select a level; anything else clears both options.
      const std::int64_t n = std::clamp<std::int64_t>(StoredNumber(*text), 0, 1000);
      ShowPowerFailLevel((*w.optPowerFailLevel)[0], (*w.optPowerFailLevel)[1], static_cast<std::int32_t>(n));
      break;
    }
    case SettingKind::Version:
    case SettingKind::Start: break;
  }
}

// gVar fields: the stored number, 0 when absent or when it does not fit
// 32 bits (such a value cannot be meant).
std::int32_t LoadOption(SettingsContext& ctx, std::string_view name) {
  const auto text = Stored(ctx, name);
  if (!text) return 0;
  const std::int64_t n = StoredNumber(*text);
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(n);
}

// A text box's text as a whole number for a record field: only a text that
// is a number as a whole and fits the field converts.
template <typename T>
void CopyNumber(const TextBox& box, T& field) {
  if (!IsNumericText(box.Text())) return;
  const std::int64_t n = RoundHalfEven(TextToNumber(box.Text()));
  if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) return;
  field = static_cast<T>(n);
}

std::int16_t Int16(int v) {
  if (v < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
  if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(v);
}

// The help file the windows' context help would open: the program
// directory followed by the setting, its backslashes read as '/'.
std::string ApplicationHelpFile(SettingsContext& ctx) {
  std::string name = ctx.settings.helpFile;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.front() != '/') name.insert(name.begin(), '/');
  return (ctx.system ? ctx.system->ProgramDirectory() : std::string()) + name;
}

void SaveText(SettingsContext& ctx, std::string_view name, std::string_view text) {
  if (ctx.registry == nullptr) return;
  SaveRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                    std::string(text));
}

}  // namespace

void GenerateUPSMonitioringFlag(SettingsState& settings) {
  settings.upsMonitoring = settings.MonitorSettings.UPSinstall == 1;
}

bool GetRegistrySettings(SettingsContext& ctx) {
  if (ctx.storedControls == nullptr) return true;
  StoredSettingControls& w = *ctx.storedControls;

  w.cmbCOMPorts->Clear();
  for (int n = 1; n <= kComPortCount; ++n) w.cmbCOMPorts->AddItem("COM" + std::to_string(n));

  ReadUpsConfigFile(ctx);
  bool selected = false;
  {
    // The stored type is selected before the stored current is in the box:
    // the pair is judged once, below, when both are.
    AccuTypeCheckHold hold(ctx);
    LoadRegistrySettings(ctx);
    FillAccuTypeList(ctx);
    selected = w.cmbAccuType->SetListIndex(ctx.configuration.parameterSnapshot.BatteryTypeIndex);
  }

  if (!selected) {
    // The stored battery type cannot be selected: without a usable battery
    // list the UPS would be configured for an unknown battery.
    const std::string text =
        std::string(kFatalFirstLine) + "\r\r" + std::string(kFatalSecondLine);
    if (ctx.dialogs) ctx.dialogs->MessageBox(text, kAppTitle, kMbIconExclamation);
    if (SettingsEvents* events = RequireService(ctx.settingsEvents, "settingsEvents")) {
      events->EndProcess(kAbnormalTerminationExitCode);
    }
    return false;
  }

  // A stored pair that does not fit (a catalogue changed since) is corrected
  // and said once; the snapshot then holds what the window shows.
  const std::string loadedLcs = w.txtLCS->Text();
  if (w.cmbAccuType->OnClick) w.cmbAccuType->OnClick();
  if (w.txtLCS->Text() != loadedLcs) {
    ctx.configuration.parameterSnapshot =
        TakeParameterSnapshot(ctx, FirmwareVersionAtLeast(ctx.link, kGate0200));
  }

  if (ctx.statusBar != nullptr) {
    ctx.statusBar->stbStatusBar.SetPanelPicture(kPanelConnection, kPictureNotConnected);
    ctx.statusBar->stbStatusBar.SetPanelText(kPanelConnection, LanguageString(1113));
  }
  // The disconnected tray state, as a failed connection shows it.
  if (ConnectionEvents* events = RequireService(ctx.connectionEvents, "connectionEvents")) {
    events->ShowTrayState(2, 1401);
  }
  return true;
}

void LoadRegistrySettings(SettingsContext& ctx) {
  if (ctx.storedControls == nullptr) return;
  StoredSettingControls& w = *ctx.storedControls;
  SettingsState& settings = ctx.settings;
  GVarRecord& gVar = settings.gVar;

  // 1. Expert options.
  {
    const auto mode = Stored(ctx, "gVar.ShutDownMode");
    gVar.ShutDownMode = mode && TextToNumber(*mode) == 1 ? 1 : 0;
  }
  gVar.AnimateWindows = LoadOption(ctx, "gVar.AnimateWindows");
  gVar.DisableIgnoreMissingUPSMessage = LoadOption(ctx, "gVar.DisableIgnoreMissingUPSMessage");
  gVar.DisableBlockedInputs = LoadOption(ctx, "gVar.DisableBlockedInputs");
  gVar.EnableSecureInputs = LoadOption(ctx, "gVar.EnableSecureInputs");

  // 2. First run, or a different version saved last: every window setting
  // goes back to its first-run value and is stored at once.
  const auto version = Stored(ctx, "ProgramVersion");
  if (!Stored(ctx, "chkUPSinstall") || version != ProgramVersionText()) {
    (void)w.cmbCOMPorts->SetListIndex(0);
    (void)w.cmbAccuType->SetListIndex(1);
    RunDefaultValuesButton(w);
    ctx.texts.languageFile = std::string(kDefaultLanguageFile);
    settings.helpFile = std::string(kDefaultHelpFile);
    SaveRegistrySettings(ctx);
  }

  // 3. Tray monitoring. A monitoring service that the load stopped keeps
  // the port; the window then serves as a configuration tool only, so the
  // box shows unticked (the stored value stays until the next save).
  const bool serviceRan = RequireService(ctx.settingsEvents, "settingsEvents")->ServiceWasRunning();
  if (serviceRan && Stored(ctx, "chkUPSinstall")) {
    w.chkUPSinstall->SetValue(0);
  } else if (!serviceRan) {
    LoadSetting(ctx, w, StoredSettingNamed("chkUPSinstall"));
  }

  // 4, 5. Language and help file, stored when absent.
  if (const auto language = Stored(ctx, "language")) {
    ctx.texts.languageFile = *language;
  } else {
    ctx.texts.languageFile = std::string(kDefaultLanguageFile);
    SaveText(ctx, "language", ctx.texts.languageFile);
  }
  if (const auto help = Stored(ctx, "helpfile")) {
    settings.helpFile = *help;
  } else {
    settings.helpFile = std::string(kDefaultHelpFile);
    SaveText(ctx, "helpfile", settings.helpFile);
  }
  settings.applicationHelpFile = ApplicationHelpFile(ctx);

  // 6. The window's settings, in this order: each setting runs its
  // control's handler, and the handlers see the controls set before them.
  // chkUPSinstall went in above; the battery list still holds its design
  // placeholders "0".."3" here (it is filled from the catalogue
  // afterwards): an index up to 3 is taken into the snapshot, a larger one
  // is refused and no type is selected.
  for (const StoredSetting& s : StoredSettings()) {
    if (s.name != "chkUPSinstall") LoadSetting(ctx, w, s);
  }
  // A port list without a selection would leave the program without a
  // port: an absent or unknown stored port ("COM0", "COM12") means COM1,
  // the first-run value.
  if (w.cmbCOMPorts->ListIndex() < 0) (void)w.cmbCOMPorts->SetListIndex(0);

  // 7. The records.
  CopySettingsFromControls(ctx);
  ctx.configuration.parameterSnapshot = TakeParameterSnapshot(ctx, FirmwareVersionAtLeast(ctx.link, kGate0200));
  GenerateUPSMonitioringFlag(settings);
}

void CopySettingsFromControls(SettingsContext& ctx) {
  if (ctx.storedControls == nullptr) return;
  const StoredSettingControls& w = *ctx.storedControls;
  MonitorSettingsRecord& m = ctx.settings.MonitorSettings;
  for (const StoredSetting& s : StoredSettings()) {
    if (s.monitorFlag != nullptr) {
      m.*s.monitorFlag = Int16(s.kind == SettingKind::Check ? CheckOf(w, s).Value() : ListOf(w, s).ListIndex());
    } else if (s.monitorNumber != nullptr) {
      CopyNumber(TextOf(w, s), m.*s.monitorNumber);
    } else if (s.monitorText != nullptr) {
      m.*s.monitorText = s.kind == SettingKind::Port ? ListOf(w, s).Text() : TextOf(w, s).Text();
    }
  }
  // Of the snapshot only the battery type follows the controls here; the
  // rest is taken with the UPS's parameters.
  ctx.configuration.parameterSnapshot.BatteryTypeIndex = Int16(w.cmbAccuType->ListIndex());
}

void RestoreControlsFromSettings(SettingsContext& ctx) {
  if (ctx.storedControls == nullptr) return;
  StoredSettingControls& w = *ctx.storedControls;
  const MonitorSettingsRecord& m = ctx.settings.MonitorSettings;
  for (const StoredSetting& s : StoredSettings()) {
    if (s.monitorFlag != nullptr) {
      if (s.kind == SettingKind::Check) {
        CheckOf(w, s).SetValue(m.*s.monitorFlag);
      } else {
        (void)ListOf(w, s).SetListIndex(m.*s.monitorFlag);
      }
    } else if (s.monitorNumber != nullptr) {
      TextOf(w, s).SetText(std::to_string(m.*s.monitorNumber));
    } else if (s.monitorText != nullptr) {
      if (s.kind == SettingKind::Port) {
        SelectPortText(ListOf(w, s), m.*s.monitorText);
      } else {
        TextOf(w, s).SetText(m.*s.monitorText);
      }
    }
  }

  if (ctx.link.bootMode || !*w.editable || !ctx.configuration.configReadDone) return;
  const ParameterSnapshot& snapshot = ctx.configuration.parameterSnapshot;
  const StoredSetting& accuType = StoredSettingNamed("cmbAccuType");
  for (const StoredSetting& s : StoredSettings()) {
    if (s.snapshot == nullptr || &s == &accuType) continue;
    if (s.kind == SettingKind::Check) {
      CheckOf(w, s).SetValue(snapshot.*s.snapshot);
    } else {
      TextOf(w, s).SetText(std::to_string(snapshot.*s.snapshot));
    }
  }
  // The type goes in after the current, so that the list's own check
  // judges the pair as it was taken.
  (void)w.cmbAccuType->SetListIndex(snapshot.*accuType.snapshot);
  if (FirmwareVersionAtLeast(ctx.link, kGate0200)) {
    ShowPowerFailLevel((*w.optPowerFailLevel)[0], (*w.optPowerFailLevel)[1], snapshot.PFL);
  }
}

}  // namespace mg
