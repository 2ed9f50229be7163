#include "settings/config_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configuration/battery_catalogue.h"
#include "configuration/ups_parameters.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/file_dialogs.h"
#include "support/language.h"

namespace mg {
namespace {

constexpr int kMsgNotAConfigurationFile = 1057;
constexpr int kMsgLoaded = 1059;
constexpr int kMsgSaved = 1060;
constexpr int kMsgNotSaved = 2200;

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

void Show(AppContext& ctx, int id, int icon) {
  if (Dialogs* d = RequireService(ctx.dialogs, "dialogs")) {
    d->MessageBox(LanguageString(id), kAppTitle, kMbOk | icon);
  }
}

void SetUpDialog(AppContext& ctx, bool save) {
  FileDialogSettings& s = g_fileDialogSettings;
  s = FileDialogSettings{};
  s.filter = std::string("UPS Files (*.ini)\0*.ini\0", 24);
  s.defaultExtension = save ? "ini" : "";
  s.flags = save ? kOfnSaveFlags : kOfnOpenFlags;
  s.title = save ? "Save the *.ini file" : "Load the *.ini file";
  s.initialDirectory = ctx.system ? ctx.system->ProgramDirectory() + "/" : std::string();
  s.file.clear();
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
  // An index the list has (no selection, -1, is refused: the window would
  // run without a battery type or a kind of shutdown).
  std::optional<int> Index(std::string_view key, const ComboBox& list) {
    const auto n = Digits(key);
    if (!n || *n >= list.ListCount()) return std::nullopt;
    return static_cast<int>(*n);
  }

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

// Everything an import puts into the window, after the checks.
struct Imported {
  int accuType = 0;
  int chkTWL = 0, chkSDT = 0, chkPOT = 0;
  long twlMin = 0, twlSec = 0, sdtMin = 0, sdtSec = 0, potMin = 0, potSec = 0, lcs = 0;
  int powerFailLevel = 0;
  int chkUPSinstall = 0, comPort = 0, chkEnableNotifications = 0;
  long firstFailure = 0, subsequentFailure = 0;
  int chkEnableCriticalAlarmTime = 0;
  long criticalAlarm = 0;
  int chkShutDownAction = 0;
  std::string executeProgram;
  int shutDownOption = 0;
  int chkIgnoreMissingUPS = 0;
};

// Reads and checks every value; nullopt when one cannot be taken.
std::optional<Imported> ReadChecked(AppContext& ctx, ImportFile& f) {
  const frmMain& w = *ctx.main;
  Imported v;
  bool ok = true;
  auto take = [&ok](auto opt, auto& field) {
    if (opt) {
      field = *opt;
    } else {
      ok = false;
    }
  };
  take(f.Index("cmbAccuType", w.cmbAccuType), v.accuType);
  take(f.Check("chkTWL"), v.chkTWL);
  take(f.Digits("txtTWLMin"), v.twlMin);
  take(f.Digits("txtTWLSec"), v.twlSec);
  take(f.Check("chkSDT"), v.chkSDT);
  take(f.Digits("txtSDTMin"), v.sdtMin);
  take(f.Digits("txtSDTSec"), v.sdtSec);
  take(f.Check("chkPOT"), v.chkPOT);
  take(f.Digits("txtPOTMin"), v.potMin);
  take(f.Digits("txtPOTSec"), v.potSec);
  take(f.Digits("txtLCS"), v.lcs);
  long level = 0;
  take(f.Digits("optPowerFailLevel"), level);
  if (level != 0 && level != 180 && level != 215) ok = false;
  v.powerFailLevel = static_cast<int>(level);
  take(f.Check("chkUPSinstall"), v.chkUPSinstall);
  const std::string port = f.Text("cmbComPorts");
  v.comPort = -1;
  for (int i = 0; i < w.cmbCOMPorts.ListCount(); ++i)
    if (SameIgnoringCase(w.cmbCOMPorts.ListItem(i), port)) v.comPort = i;
  if (v.comPort < 0) ok = false;
  take(f.Check("chkEnableNotifications"), v.chkEnableNotifications);
  take(f.Digits("txtFirstFalueTime"), v.firstFailure);
  take(f.Digits("txtSubsequentFailureTime"), v.subsequentFailure);
  take(f.Check("chkEnableCriticalAlarmTime"), v.chkEnableCriticalAlarmTime);
  take(f.Digits("txtCriticalAlarmTime"), v.criticalAlarm);
  take(f.Check("chkShutDownAction"), v.chkShutDownAction);
  v.executeProgram = f.Text("txtExecuteProgramm", "");
  if (v.executeProgram.size() > kMaxPathText || HasControlCharacters(v.executeProgram)) ok = false;
  take(f.Index("cboShutDownOption", w.cboShutDownOption), v.shutDownOption);
  take(f.Check("chkIgnoreMissingUPS"), v.chkIgnoreMissingUPS);
  if (!ok) return std::nullopt;

  // Ranges, as the window's input rules hold them.
  if (v.twlMin > 15) v.twlMin = 15;
  if (v.twlSec > 59) v.twlSec = 0;
  if (v.sdtMin > 165) v.sdtMin = 165;
  if (v.sdtSec > 59) v.sdtSec = 0;
  if (v.potMin > 15) v.potMin = 15;
  if (v.potSec > 59) v.potSec = 0;
  long low = 500, high = 2880;  // the load current's up-down range
  if (ctx.catalogue && v.accuType < static_cast<int>(ctx.catalogue->BatteryTable.size())) {
    const BatteryType& e = ctx.catalogue->BatteryTable[static_cast<std::size_t>(v.accuType)];
    if (e.LoadCurrentLow > 0 && e.LoadCurrentHigh >= e.LoadCurrentLow) {
      low = e.LoadCurrentLow;
      high = e.LoadCurrentHigh;
    }
  }
  v.lcs = std::clamp(v.lcs, low, high);
  v.firstFailure = std::min(v.firstFailure, 999L);
  v.subsequentFailure = std::min(v.subsequentFailure, 999L);
  v.criticalAlarm = std::min(v.criticalAlarm, 99L);
  // While SDT is on, the critical alarm must end before the UPS switches off.
  if (v.chkSDT == 1 && v.criticalAlarm > 0 && v.sdtMin <= v.criticalAlarm)
    v.criticalAlarm = v.sdtMin > 0 ? v.sdtMin - 1 : 0;
  return v;
}

// Puts the values into the controls in the fixed order; each assignment
// runs the control's own handler.
void PutIntoWindow(frmMain& w, const Imported& v) {
  (void)w.cmbAccuType.SetListIndex(v.accuType);
  w.chkTWL.SetValue(v.chkTWL);
  w.txtTWLMin.SetText(Number(v.twlMin));
  w.txtTWLSec.SetText(Number(v.twlSec));
  w.chkSDT.SetValue(v.chkSDT);
  w.txtSDTMin.SetText(Number(v.sdtMin));
  w.txtSDTSec.SetText(Number(v.sdtSec));
  w.chkPOT.SetValue(v.chkPOT);
  w.txtPOTMin.SetText(Number(v.potMin));
  w.txtPOTSec.SetText(Number(v.potSec));
  w.txtLCS.SetText(Number(v.lcs));
  ShowPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1], v.powerFailLevel);
  w.chkUPSinstall.SetValue(v.chkUPSinstall);
  (void)w.cmbCOMPorts.SetListIndex(v.comPort);
  w.chkEnableNotifications.SetValue(v.chkEnableNotifications);
  w.txtFirstFalueTime.SetText(Number(v.firstFailure));
  w.txtSubsequentFailureTime.SetText(Number(v.subsequentFailure));
  w.chkEnableCriticalAlarmTime.SetValue(v.chkEnableCriticalAlarmTime);
  w.txtCriticalAlarmTime.SetText(Number(v.criticalAlarm));
  w.chkShutDownAction.SetValue(v.chkShutDownAction);
  w.txtExecuteProgramm.SetText(v.executeProgram);
  (void)w.cboShutDownOption.SetListIndex(v.shutDownOption);
  w.chkIgnoreMissingUPS.SetValue(v.chkIgnoreMissingUPS);
}

}  // namespace

void WriteConfigurationToFile(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  Profile* profile = RequireService(ctx.profile, "profile");
  if (w == nullptr || profile == nullptr) return;
  SetUpDialog(ctx, true);
  const FileDialogResult choice = ShowSaveDialog(ctx, w, true);
  if (choice.cancelled || choice.file.empty()) return;
  const std::string path = choice.FullPath();

  std::vector<std::pair<std::string, std::string>> entries;
  auto put = [&entries](std::string_view key, std::string value) {
    entries.emplace_back(std::string(key), std::move(value));
  };
  auto check = [&put](std::string_view key, const CheckBox& box) { put(key, Number(box.Value())); };
  put(kConfigFileIdentifierKey, std::string(kConfigFileIdentifier));
  put("ProgrammVersion", ProgramVersionText());
  put("FirmwareVersion", w->txtFirmware_Version.Text() + " " + w->txtFirmware_Date.Text());
  check("chkUPSinstall", w->chkUPSinstall);
  put("cmbComPorts", w->cmbCOMPorts.Text());
  check("chkEnableNotifications", w->chkEnableNotifications);
  put("txtFirstFalueTime", w->txtFirstFalueTime.Text());
  put("txtSubsequentFailureTime", w->txtSubsequentFailureTime.Text());
  check("chkEnableCriticalAlarmTime", w->chkEnableCriticalAlarmTime);
  put("txtCriticalAlarmTime", w->txtCriticalAlarmTime.Text());
  check("chkShutDownAction", w->chkShutDownAction);
  put("txtExecuteProgramm", w->txtExecuteProgramm.Text());
  put("cboShutDownOption", Number(w->cboShutDownOption.ListIndex()));
  check("chkIgnoreMissingUPS", w->chkIgnoreMissingUPS);
  put("cmbAccuType", Number(w->cmbAccuType.ListIndex()));
  check("chkTWL", w->chkTWL);
  put("txtTWLMin", w->txtTWLMin.Text());
  put("txtTWLSec", w->txtTWLSec.Text());
  check("chkSDT", w->chkSDT);
  put("txtSDTMin", w->txtSDTMin.Text());
  put("txtSDTSec", w->txtSDTSec.Text());
  check("chkPOT", w->chkPOT);
  put("txtPOTMin", w->txtPOTMin.Text());
  put("txtPOTSec", w->txtPOTSec.Text());
  put("txtLCS", w->txtLCS.Text());
  put("optPowerFailLevel",
      Number(GetPowerFailLevel(w->optPowerFailLevel[0], w->optPowerFailLevel[1])));
  if (ctx.registry) {
    for (std::string_view name : kRegistryCopies) {
      std::string value = ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, g_registryKey, name);
      if (value == kNotFound) continue;
      // A copy is for the reader of the file only; one that cannot be an
      // INI line is left out rather than costing the whole export.
      if (HasControlCharacters(value)) continue;
      put(name, std::move(value));
    }
  }

  if (profile->WriteStrings(path, kConfigFileSection, entries)) {
    Show(ctx, kMsgSaved, kMbIconInformation);
  } else {
    Show(ctx, kMsgNotSaved, kMbIconExclamation);
  }
}

void ReadConfigurationFromFile(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  Profile* profile = RequireService(ctx.profile, "profile");
  if (w == nullptr || profile == nullptr) return;
  SetUpDialog(ctx, false);
  const FileDialogResult choice = ShowOpenDialog(ctx, w, true);
  if (choice.cancelled || choice.file.empty()) return;
  const std::string path = choice.FullPath();
  if (!profile->FileExists(path)) return;

  ImportFile file(*profile, path);
  if (file.Text(kConfigFileIdentifierKey) != kConfigFileIdentifier) {
    Show(ctx, kMsgNotAConfigurationFile, kMbIconExclamation);
    return;
  }
  const std::optional<Imported> values = ReadChecked(ctx, file);
  if (!values) {
    Show(ctx, kMsgNotAConfigurationFile, kMbIconExclamation);
    return;
  }
  PutIntoWindow(*w, *values);
  Show(ctx, kMsgLoaded, kMbIconInformation);
}

}  // namespace mg
