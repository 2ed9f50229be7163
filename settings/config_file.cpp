#include "settings/config_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/battery_window.h"
#include "configuration/ups_parameters.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "protocol/firmware_info_controls.h"
#include "settings/registry_store.h"
#include "settings/settings_context.h"
#include "settings/settings_records.h"
#include "settings/stored_settings.h"
#include "support/language.h"

namespace mg {
namespace {

constexpr int kMsgNotAConfigurationFile = 1057;
constexpr int kMsgLoaded = 1059;
constexpr int kMsgSaved = 1060;
constexpr int kMsgNotSaved = 2200;
constexpr int kMsgRefusedValue = 3302;  // followed by the key
constexpr int kMsgRefusedLine = 3303;   // followed by the line number
constexpr int kTitleSave = 3304;
constexpr int kTitleLoad = 3305;
constexpr int kFilterName = 3306;

// Store values copied into the file after the window's settings.
constexpr std::string_view kRegistryCopies[] = {
    "ups_no_observe",      "ups_last_shutdown",  "ups_last_start",        "upsBatteryTemp",
    "upsBatteryCTL",       "upsBatteryCTH",      "upsBatterySTAT",        "upsBatteryCMIN",
    "upsBatteryCMAX",      "upsBatteryChangeAge", "upsDigitalInputKey",   "upsLifeTimeLed",
    "upsChargeCountDown",  "upsRemainCurrentLow", "upsRemainCurrentHigh",
};

// Longest texts an import takes: numbers of the window have at most four
// digits (five leave room for a leading zero); a program path is held to
// the 254 characters a profile read has always given.
constexpr std::size_t kMaxNumberText = 5;
constexpr std::size_t kMaxPathText = 254;
// Read a little more than any accepted text, so that an over-long value is
// seen as such instead of being cut silently.
constexpr std::size_t kReadLimit = 1024;

// The message `id`, and after an empty line `detail` when there is one.
void Show(SettingsContext& ctx, int id, int icon, const std::string& detail = {}) {
  if (Dialogs* d = RequireService(ctx.dialogs, "dialogs")) {
    std::string text = LanguageString(id);
    if (!detail.empty()) text += "\r\r" + detail;
    d->MessageBox(text, kAppTitle, kMbOk | icon);
  }
}

// No start folder of its own: the dialogs handed in start where the
// program's dialogs do (the folder last used, else the home folder).
FileDialogSettings DialogSettings(bool save) {
  FileDialogSettings s;
  s.filter = LanguageString(kFilterName) + " (*.ini)" + std::string("\0*.ini\0", 7);
  s.defaultExtension = save ? "ini" : "";
  s.flags = save ? kOfnSaveFlags : kOfnOpenFlags;
  s.title = LanguageString(save ? kTitleSave : kTitleLoad);
  return s;
}

std::string Number(long long n) { return std::to_string(n); }

bool HasControlCharacters(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// ---- import: the file's values, checked ----

class ImportFile {
 public:
  ImportFile(Profile& profile, std::string path) : profile_(profile), path_(std::move(path)) {}

  std::string Text(std::string_view key, std::string_view def = "0") {
    return profile_.GetString(path_, kConfigFileSection, key, def, kReadLimit);
  }
  // A whole number written as plain digits, at most kMaxNumberText of them.
  // An empty value counts as 0, as a missing key does (a box the user
  // emptied exports so, and its own file must load again).
  std::optional<long> Digits(std::string_view key) {
    const std::string t = Text(key);
    if (t.empty()) return 0;
    if (t.size() > kMaxNumberText) return std::nullopt;
    if (!std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return std::stol(t);
  }
  // A check box value: 0 or 1.
  std::optional<int> Check(std::string_view key) {
    const std::string t = Text(key);
    if (t == "0" || t == "1") return t == "1";
    return std::nullopt;
  }
  // An index the list has; -1 (nothing chosen) only where `noneAllowed`.
  std::optional<int> Index(std::string_view key, const ComboBox& list, bool noneAllowed) {
    if (noneAllowed && Text(key) == "-1") return -1;
    const auto n = Digits(key);
    if (!n || *n >= list.ListCount()) return std::nullopt;
    return static_cast<int>(*n);
  }
  // The line the key's value was taken from; 0 when it is not in the file.
  int LineOf(std::string_view key) { return profile_.LineOf(path_, kConfigFileSection, key); }

 private:
  Profile& profile_;
  std::string path_;
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// ---- the window's settings in a file ----

// The file holds the stored settings marked inFile, in the table's order.
// An import puts them into the window from "cmbAccuType" on and then from
// the top, the order in which each control's handler sees the ones it
// depends on.
using Kind = SettingKind;
using Setting = StoredSetting;

// A text as an INI value that reads back as itself. A read drops blanks
// around a value and then one pair of matching quotes, so a text with a
// blank at either end, or one that is itself in matching quotes, goes into
// a pair of double quotes that the read takes off again.
std::string ReadableValue(const std::string& text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const bool quoted = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                      text.back() == text.front();
  if (quoted || (!text.empty() && (blank(text.front()) || blank(text.back())))) return '"' + text + '"';
  return text;
}

// The text a setting is exported as.
std::string ExportText(const StoredSettingControls& w, const Setting& s) {
  switch (s.kind) {
    case Kind::Check: return Number(CheckOf(w, s).Value());
    case Kind::Number: return TextOf(w, s).Text();
    case Kind::Path: return ReadableValue(TextOf(w, s).Text());
    case Kind::Index: return Number(ListOf(w, s).ListIndex());
    case Kind::Port: return ListOf(w, s).Text();
    case Kind::Level: return Number(GetPowerFailLevel((*w.optPowerFailLevel)[0], (*w.optPowerFailLevel)[1]));
    case Kind::Version:
    case Kind::Start: break;
  }
  return {};
}

// Everything an import puts into the window, after the checks: a number
// per setting (check value, list index, box value, level) and the path.
struct Imported {
  std::vector<long> values = std::vector<long>(StoredSettings().size());  // by table row
  std::string executeProgram;
  long& operator[](std::string_view key) { return values[StoredSettingIndex(key)]; }
};

// One setting read from the file and checked; false when it cannot be taken.
bool ReadSetting(const StoredSettingControls& w, ImportFile& f, const Setting& s, long& value, std::string& path) {
  switch (s.kind) {
    case Kind::Check: {
      const auto v = f.Check(s.name);
      if (v) value = *v;
      return v.has_value();
    }
    case Kind::Number: {
      const auto v = f.Digits(s.name);
      if (v) value = *v;
      return v.has_value();
    }
    case Kind::Index: {
      const auto v = f.Index(s.name, ListOf(w, s), s.noneAllowed);
      if (v) value = *v;
      return v.has_value();
    }
    case Kind::Port: {
      const std::string port = f.Text(s.name);
      const ComboBox& list = ListOf(w, s);
      value = -1;
      for (int i = 0; i < list.ListCount(); ++i)
        if (SameIgnoringCase(list.ListItem(i), port)) value = i;
      return value >= 0;
    }
    case Kind::Path:
      path = f.Text(s.name, "");
      return path.size() <= kMaxPathText && !HasControlCharacters(path);
    case Kind::Level: {
      const auto v = f.Digits(s.name);
      if (v) value = *v;
      return v && (*v == 0 || *v == 180 || *v == 215);
    }
    case Kind::Version:
    case Kind::Start: break;
  }
  return false;
}

// Reads and checks every value; nullopt when one cannot be taken, with
// *refused the key of the first such value.
std::optional<Imported> ReadChecked(SettingsContext& ctx, ImportFile& f, std::string_view* refused) {
  const StoredSettingControls& w = *ctx.storedControls;
  Imported v;
  const std::span<const Setting> settings = StoredSettings();
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (!settings[i].inFile) continue;
    if (!ReadSetting(w, f, settings[i], v.values[i], v.executeProgram)) {
      *refused = settings[i].name;
      return std::nullopt;
    }
  }

  // Ranges, as the window's input rules hold them.
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const Setting& s = settings[i];
    if (s.inFile && s.kind == Kind::Number && s.largest > 0 && v.values[i] > s.largest)
      v.values[i] = s.over == Over::Zero ? 0 : s.largest;
  }
  long low = 500, high = 2880;  // the load current's up-down range
  const long accuType = v["cmbAccuType"];
  if (ctx.catalogue && accuType >= 0 &&
      accuType < static_cast<long>(ctx.catalogue->BatteryTable.size())) {
    const BatteryType& e = ctx.catalogue->BatteryTable[static_cast<std::size_t>(accuType)];
    if (e.LoadCurrentLow > 0 && e.LoadCurrentHigh >= e.LoadCurrentLow) {
      low = e.LoadCurrentLow;
      high = e.LoadCurrentHigh;
    }
  }
  v["txtLCS"] = std::clamp(v["txtLCS"], low, high);
  // While SDT is on, the critical alarm must end before the UPS switches off.
  long& critical = v["txtCriticalAlarmTime"];
  const long sdtMin = v["txtSDTMin"];
  if (v["chkSDT"] == 1 && critical > 0 && sdtMin <= critical) critical = sdtMin > 0 ? sdtMin - 1 : 0;
  return v;
}

// Puts the values into the controls in the fixed order; each assignment
// runs the control's own handler.
void PutIntoWindow(StoredSettingControls& w, Imported& v) {
  const std::span<const Setting> settings = StoredSettings();
  const std::size_t first = StoredSettingIndex("cmbAccuType");
  for (std::size_t n = 0; n < settings.size(); ++n) {
    const std::size_t i = (first + n) % settings.size();
    const Setting& s = settings[i];
    if (!s.inFile) continue;
    const long value = v.values[i];
    switch (s.kind) {
      case Kind::Check: CheckOf(w, s).SetValue(static_cast<int>(value)); break;
      case Kind::Number: TextOf(w, s).SetText(Number(value)); break;
      case Kind::Path: TextOf(w, s).SetText(v.executeProgram); break;
      case Kind::Index:
      case Kind::Port: (void)ListOf(w, s).SetListIndex(static_cast<int>(value)); break;
      case Kind::Level:
        ShowPowerFailLevel((*w.optPowerFailLevel)[0], (*w.optPowerFailLevel)[1], static_cast<int>(value));
        break;
      case Kind::Version:
      case Kind::Start: break;
    }
  }
}

}  // namespace

void WriteConfigurationToFile(SettingsContext& ctx, FileDialogs& files) {
  StoredSettingControls* w = RequireService(ctx.storedControls, "storedControls");
  Profile* profile = RequireService(ctx.profile, "profile");
  if (w == nullptr || profile == nullptr) return;
  const FileDialogResult choice = files.Show(FileDialogs::Kind::Save, DialogSettings(true), w->window, true);
  if (choice.cancelled || choice.file.empty()) return;
  const std::string path = choice.FullPath();

  std::vector<std::pair<std::string, std::string>> entries;
  auto put = [&entries](std::string_view key, std::string value) {
    entries.emplace_back(std::string(key), std::move(value));
  };
  put(kConfigFileIdentifierKey, std::string(kConfigFileIdentifier));
  put("ProgrammVersion", ProgramVersionText());
  const FirmwareInfoControls* info = ctx.firmwareInfo;
  put("FirmwareVersion", info ? info->txtFirmware_Version.Text() + " " + info->txtFirmware_Date.Text() : " ");
  for (const Setting& s : StoredSettings()) {
    if (s.inFile) put(s.name, ExportText(*w, s));
  }
  if (ctx.registry) {
    for (std::string_view name : kRegistryCopies) {
      std::string value =
          ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, name);
      if (value == kNotFound) continue;
      // A copy is for the reader of the file only; one that cannot be an
      // INI line is left out rather than costing the whole export.
      if (HasControlCharacters(value)) continue;
      put(name, std::move(value));
    }
  }

  if (profile->WriteStrings(path, kConfigFileSection, entries)) {
    Show(ctx, kMsgSaved, kMbIconInformation, path);
  } else {
    Show(ctx, kMsgNotSaved, kMbIconExclamation, path);
  }
}

void ReadConfigurationFromFile(SettingsContext& ctx, FileDialogs& files) {
  StoredSettingControls* w = RequireService(ctx.storedControls, "storedControls");
  Profile* profile = RequireService(ctx.profile, "profile");
  if (w == nullptr || profile == nullptr) return;
  const FileDialogResult choice = files.Show(FileDialogs::Kind::Open, DialogSettings(false), w->window, true);
  if (choice.cancelled || choice.file.empty()) return;
  const std::string path = choice.FullPath();
  if (!profile->FileExists(path)) return;

  ImportFile file(*profile, path);
  // A refusal names the value it stopped at, and its line, so that the
  // file can be put right.
  auto refuse = [&](std::string_view key) {
    std::string detail = LanguageString(kMsgRefusedValue) + " " + std::string(key);
    if (const int line = file.LineOf(key); line > 0) {
      detail += " (" + LanguageString(kMsgRefusedLine) + " " + std::to_string(line) + ")";
    }
    Show(ctx, kMsgNotAConfigurationFile, kMbIconExclamation, detail);
  };
  if (file.Text(kConfigFileIdentifierKey) != kConfigFileIdentifier) {
    refuse(kConfigFileIdentifierKey);
    return;
  }
  std::string_view refused;
  std::optional<Imported> values = ReadChecked(ctx, file, &refused);
  if (!values) {
    refuse(refused);
    return;
  }
  {
    // The type goes in before the file's current does: the list's own check
    // would judge the new type with the window's old current. The pair has
    // been judged above, the current brought into the file's type's range.
    AccuTypeCheckHold hold(ctx);
    PutIntoWindow(*w, *values);
  }
  Show(ctx, kMsgLoaded, kMbIconInformation);
}

}  // namespace mg
