/*
 * Carries UPS parameters between NAME=VALUE text and the main window's controls. ParseAssignment
 * has to come first: it brings a value into one normal form, and the range checks and ShowValue
 * convert that form with std::stol or std::stoi without testing it again. ShowValue then fills the
 * controls, and ShownValue reads them back in the same form, so that a caller can compare the two
 * as plain strings. The window is the shared state, while the battery catalogue supplies the
 * current ranges and the registry store the read-only values.
 */
#include "ctl/parameters.h"

#include <cctype>
#include <cstdint>

#include "configuration/battery_catalogue.h"
#include "configuration/ups_parameters.h"
#include "ctl/ctl_texts.h"
#include "platform/registry.h"
#include "protocol/version_gates.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "settings/stored_settings.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/text_number.h"

namespace mg::ctl {

namespace {

// A time switch: its check box and minute and second boxes, as the stored
// settings name them ("chkTWL", "txtTWLMin", "txtTWLSec").
struct TimeControls {
  CheckBox& on;
  TextBox& minutes;
  TextBox& seconds;
};

// The result holds references to controls, not copies, so it must not outlive the window.
TimeControls TimeOf(frmMain& w, const std::string& name) {
  const StoredSetting& on = StoredSettingNamed("chk" + name);
  const StoredSetting& minutes = StoredSettingNamed("txt" + name + "Min");
  const StoredSetting& seconds = StoredSettingNamed("txt" + name + "Sec");
  return {CheckOf(w.storedSettingControls, on), TextOf(w.storedSettingControls, minutes),
          TextOf(w.storedSettingControls, seconds)};
}

bool IsTime(const std::string& name) { return name == "TWL" || name == "SDT" || name == "POT"; }

bool AllDigits(const std::string& t) {
  // Nine digits at most keep the number below 1,000,000,000, which fits even a 32-bit long, so
  // std::stol on an accepted text cannot throw.
  if (t.empty() || t.size() > 9) return false;
  for (char c : t) {
    // The cast matters: std::isdigit is undefined for a negative char, which a non-ASCII byte can
    // be.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The parameters a read mirrors into the store, in the parameter table's
// order: they follow from the battery type and are shown, never written.
std::vector<const UpsParamInfo*> Mirrors() {
  std::vector<const UpsParamInfo*> out;
  // RBS is included and ends the walk; a parameter placed after it in the enumeration would not be
  // found here.
  for (int p = 0; p <= static_cast<int>(UpsParam::RBS); ++p) {
    const UpsParamInfo& info = ParamInfo(static_cast<UpsParam>(p));
    // The address is kept, so ParamInfo has to return a reference to storage that outlives the
    // list.
    if (!info.mirror.empty()) out.push_back(&info);
  }
  return out;
}

// The gate from which the UPS has a power-fail level.
std::string_view PflGate() { return ParamInfo(UpsParam::PFL).gate; }

}  // namespace

const std::vector<std::string>& WritableNames() {
  // A name added here also needs its own branch in ParseAssignment and ShowValue, because both
  // treat whatever reaches their end as BATTERY.
  static const std::vector<std::string> kNames{"TWL", "SDT", "POT", "LCS", "PFL", "BATTERY", "MONITOR"};
  return kNames;
}

bool ParseAssignment(const std::string& text, Assignment* out, std::string* error) {
  // The first equals sign splits the text and later ones stay in the value: "BATTERY=A=B" asks for
  // the type "A=B".
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    *error = "'" + text + "' is not NAME=VALUE";
    return false;
  }
  const std::string name = Upper(text.substr(0, eq));
  const std::string value = text.substr(eq + 1);
  bool known = false;
  for (const std::string& n : WritableNames()) known = known || n == name;
  if (!known) {
    // Looked up only to give a read-only name a better reason than "unknown".
    for (const UpsParamInfo* m : Mirrors()) {
      if (name == m->code) {
        *error = name + " follows from the battery type and cannot be written";
        return false;
      }
    }
    *error = "unknown parameter '" + text.substr(0, eq) + "'";
    return false;
  }
  // Set before the value is checked, so after a false return the name may be filled in without a
  // matching value.
  out->name = name;
  if (IsTime(name)) {
    // Despite its name this holds the upper-case text, so off, Off and OFF all match.
    const std::string lower = Upper(value);
    if (lower == "OFF") {
      out->value = "off";
      return true;
    }
    const auto colon = value.find(':');
    // Without a colon the number is total seconds: 65 becomes "1:05" and 600 becomes "10:00".
    if (colon == std::string::npos && AllDigits(value)) {
      const long seconds = std::stol(value);
      out->value = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                   std::to_string(seconds % 60);
      return true;
    }
    // One or two digits may follow the colon, so "5:7" becomes "5:07". Only the form is judged
    // here: "1:75" passes and is left to CheckInputRange.
    if (colon != std::string::npos && AllDigits(value.substr(0, colon)) &&
        AllDigits(value.substr(colon + 1)) && value.size() - colon - 1 <= 2) {
      const long minutes = std::stol(value.substr(0, colon));
      const long seconds = std::stol(value.substr(colon + 1));
      out->value = std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
      return true;
    }
    *error = name + "=" + value + ": expected off, M:SS or seconds";
    return false;
  }
  if (name == "LCS") {
    if (!AllDigits(value)) {
      *error = "LCS=" + value + ": expected milliamperes (a whole number)";
      return false;
    }
    // The round trip through a number drops leading zeros ("0500" becomes "500"), so the value can
    // later be compared as text.
    out->value = std::to_string(std::stol(value));
    return true;
  }
  if (name == "PFL") {
    if (value != "180" && value != "215") {
      *error = "PFL=" + value + ": expected 180 or 215";
      return false;
    }
    out->value = value;
    return true;
  }
  if (name == "MONITOR") {
    const std::string v = Upper(value);
    if (v != "ON" && v != "OFF") {
      *error = "MONITOR=" + value + ": expected on or off";
      return false;
    }
    out->value = v == "ON" ? "on" : "off";
    return true;
  }
  if (value.empty()) {  // BATTERY
    *error = "BATTERY needs a battery type's name";
    return false;
  }
  // The name keeps its case and spacing, since it is matched exactly against the list of types.
  out->value = value;
  return true;
}

bool CheckInputRange(const Assignment& a, std::string* error) {
  // "off" has to be kept out of this block, because std::stol would throw on it.
  if (IsTime(a.name) && a.value != "off") {
    const auto colon = a.value.find(':');
    const long minutes = std::stol(a.value.substr(0, colon));
    const long seconds = std::stol(a.value.substr(colon + 1));
    const long most = StoredSettingNamed("txt" + a.name + "Min").largest;
    const long mostSeconds = StoredSettingNamed("txt" + a.name + "Sec").largest;
    // The parts are checked separately: with limits of 15 and 59, "15:59" passes and "16:00" does
    // not, even when it was given as 960 seconds.
    if (minutes > most || seconds > mostSeconds) {
      *error = Tr(kTxtTimeOutOfRange,
                  {a.name, a.value, std::to_string(most) + ":" + std::to_string(mostSeconds)});
      return false;
    }
  }
  if (a.name == "LCS" && std::stol(a.value) % 10 != 0) {
    *error = Tr(kTxtCurrentSteps, {a.value});
    return false;
  }
  return true;
}

// Entry i of the result is entry i of the catalogue and of the window's list. CheckChargingCurrent
// depends on this when it uses the list's selected index here.
std::vector<BatteryRange> BatteryRanges(const AppContext& ctx) {
  std::vector<BatteryRange> out;
  const BatteryCatalogue* cat = ctx.catalogue;
  if (cat == nullptr) return out;
  // The names as the list shows them (BATTERY= is matched against the
  // list): a catalogue's placeholder name is shown translated there.
  const std::vector<std::string>* shown = ctx.main != nullptr ? &ctx.main->cmbAccuType.List() : nullptr;
  // The smaller of the stated count and the table's real size ends the loop, so a count that is
  // too large cannot read past the table.
  for (int i = 0; i < cat->NrOfEntries && i < static_cast<int>(cat->BatteryTable.size()); ++i) {
    const BatteryType& e = cat->BatteryTable[static_cast<std::size_t>(i)];
    const bool listed = shown != nullptr && i < static_cast<int>(shown->size());
    out.push_back({listed ? (*shown)[static_cast<std::size_t>(i)] : e.BatteryName, e.LoadCurrentLow,
                   e.LoadCurrentHigh});
  }
  return out;
}

bool CheckChargingCurrent(AppContext& ctx, const std::vector<Assignment>& wanted, std::string* error) {
  const std::vector<BatteryRange> types = BatteryRanges(ctx);
  const Assignment* battery = nullptr;
  const Assignment* lcs = nullptr;
  // When a name is given twice, the last one counts.
  for (const Assignment& a : wanted) {
    if (a.name == "BATTERY") battery = &a;
    if (a.name == "LCS") lcs = &a;
  }
  // The window's selection is only the starting point; a given BATTERY replaces it and must be
  // found.
  int index = ctx.main != nullptr ? ctx.main->cmbAccuType.ListIndex() : -1;
  if (battery != nullptr) {
    index = -1;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (types[i].name == battery->value) index = static_cast<int>(i);
    }
    if (index < 0) {
      *error = Tr(kTxtNoSuchBattery, {battery->value});
      return false;
    }
  }
  // No selection, or one beyond the known types, leaves no range to compare with, and that counts
  // as passing.
  if (index < 0 || index >= static_cast<int>(types.size())) return true;
  const BatteryRange& type = types[static_cast<std::size_t>(index)];
  // The window takes the current in tens, as the input check rounds it.
  const long current = lcs != nullptr ? std::stol(lcs->value)
                       : ctx.main != nullptr
                           ? static_cast<long>(RoundHalfEven(TextToNumber(ctx.main->txtLCS.Text())) / 10 * 10)
                           : 0;
  if (type.low <= current && current <= type.high) return true;
  const std::string low = std::to_string(type.low);
  const std::string high = std::to_string(type.high);
  if (lcs != nullptr) {
    *error = Tr(kTxtCurrentOutsideType, {lcs->value, low, high, type.name}) + "; " + Tr(kTxtListBatteries);
    return false;
  }
  // For a range of 100 to 500, a current of 700 suggests 500 and one of 50 suggests 100.
  const std::string nearest = current > type.high ? high : low;
  *error = Tr(kTxtUpsCurrentOutsideType, {std::to_string(current), low, high, type.name, nearest});
  // Another type is suggested only if the user did not name one.
  if (battery == nullptr) {
    // Of the types that would take the current, the narrowest: the most
    // specific one rather than a catch-all.
    const BatteryRange* fit = nullptr;
    // For 600 mA, a type of 500..900 (width 400) beats one of 100..2000 (width 1900). On equal
    // widths the earlier type stays.
    for (const BatteryRange& other : types) {
      if (other.low <= current && current <= other.high &&
          (fit == nullptr || other.high - other.low < fit->high - fit->low))
        fit = &other;
    }
    if (fit != nullptr) *error += " " + Tr(kTxtOrBatteryType, {fit->name});
  }
  *error += "; " + Tr(kTxtListBatteries);
  return false;
}

std::string ShownValue(const LinkState& link, const frmMain& cw, const std::string& name) {
  // TimeOf takes a non-const window, hence the cast; no setter is called in this function.
  frmMain& w = const_cast<frmMain&>(cw);
  if (IsTime(name)) {
    const TimeControls t = TimeOf(w, name);
    if (t.on.Value() != 1) return "off";
    const std::string& s = t.seconds.Text();
    // Fills the gaps as ParseAssignment would: empty minutes with "5" seconds read "0:05", and two
    // empty boxes read "0:00".
    return (t.minutes.Text().empty() ? "0" : t.minutes.Text()) + ":" + (s.size() < 2 ? "0" : "") +
           (s.empty() ? "0" : s);
  }
  if (name == "LCS") return w.txtLCS.Text();
  if (name == "PFL") {
    if (!FirmwareVersionAtLeast(link, PflGate())) return {};
    const std::int32_t level = GetPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1]);
    return level == 0 ? std::string() : std::to_string(level);
  }
  if (name == "MONITOR") return w.chkUPSinstall.Value() == 1 ? "on" : "off";
  if (name == "BATTERY") return w.cmbAccuType.ListIndex() >= 0 ? w.cmbAccuType.Text() : std::string();
  return {};
}

bool ShowValue(const LinkState& link, frmMain& w, const Assignment& a, std::string* error) {
  if (IsTime(a.name)) {
    const TimeControls t = TimeOf(w, a.name);
    if (a.value == "off") {
      // The minute and second boxes keep their texts; ShownValue ignores them while the box is
      // unticked.
      t.on.SetValue(0);
      return true;
    }
    const auto colon = a.value.find(':');
    t.on.SetValue(1);
    t.minutes.SetText(a.value.substr(0, colon));
    // The seconds box gets the bare number, "5" for "1:05"; ShownValue puts the zero back.
    t.seconds.SetText(std::to_string(std::stol(a.value.substr(colon + 1))));
    return true;
  }
  if (a.name == "LCS") {
    w.txtLCS.SetText(a.value);
    return true;
  }
  if (a.name == "PFL") {
    if (!FirmwareVersionAtLeast(link, PflGate())) {
      *error = Tr(kTxtNoPowerFailLevel);
      return false;
    }
    ShowPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1], std::stoi(a.value));
    return true;
  }
  if (a.name == "MONITOR") {
    w.chkUPSinstall.SetValue(a.value == "on" ? 1 : 0);
    return true;
  }
  const std::vector<std::string>& types = w.cmbAccuType.List();
  for (std::size_t i = 0; i < types.size(); ++i) {
    // The match is exact, including case.
    if (types[i] == a.value) return w.cmbAccuType.SetListIndex(static_cast<int>(i));
  }
  *error = Tr(kTxtNoSuchBattery, {a.value});
  return false;
}

// Needs ctx.main, which is used without a test; a missing registry only shortens the list.
std::vector<std::pair<std::string, std::string>> ReadableValues(AppContext& ctx) {
  std::vector<std::pair<std::string, std::string>> values;
  frmMain& w = *ctx.main;
  for (const std::string& name : WritableNames()) {
    if (name == "PFL" && !FirmwareVersionAtLeast(ctx.link, PflGate())) continue;
    values.emplace_back(name, ShownValue(ctx.link, w, name));
  }
  values.emplace_back("FIRMWARE", w.txtFirmware_Version.Text());
  if (ctx.registry == nullptr) return values;
  for (const UpsParamInfo* m : Mirrors()) {
    if (!FirmwareVersionAtLeast(ctx.link, m->gate)) continue;
    const std::string v = ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, m->mirror);
    // A value the store lacks is still listed, with an empty text.
    std::string shown = v == kNotFound ? std::string() : v;
    // The switchable ones hold their off marker when switched off.
    if (m->offMarker != 0 && shown == std::to_string(m->offMarker)) shown = "off";
    values.emplace_back(std::string(m->code), shown);
  }
  return values;
}

}  // namespace mg::ctl
