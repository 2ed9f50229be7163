// The configuration file import on any file content, into the main window
// as it runs (every handler installed), and the export of what it imported.
//
// Input: the file's bytes.
// Checks: an import ends with one message box; a refused file (1057) shows
// only that and leaves every control as it was; an accepted one (1059) leaves every imported
// control within what the window itself allows: check boxes 0 or 1, list
// choices the lists have (or no battery type), numbers as plain digits within their limits (the
// load current within the imported battery type's range, the critical
// alarm time below the SDT minutes while SDT is ticked), a power-fail level
// of 0, 180 or 215 and a path an INI line can carry. The export of the
// imported window then imports into a window at its defaults and gives
// every control back as imported.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "configuration/battery_catalogue.h"
#include "configuration/read_configuration.h"
#include "configuration/ups_parameters.h"
#include "platform/dialogs.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/memory_registry.h"
#include "platform/fake/virtual_pump.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "settings/config_file.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "settings/stored_settings.h"
#include "shell/app_context.h"
#include "shell/file_dialogs.h"
#include "shell/frm_main.h"
#include "shell/session.h"
#include "support/language.h"
#include "tests/fake_front_end.h"

namespace {

class IdStrings : public mg::LanguageStrings {
 public:
  mg::LanguageModule Load(std::string_view) override { return 1; }
  std::string Text(mg::LanguageModule, std::uint32_t id) override { return "<" + std::to_string(id) + ">"; }
  void Free(mg::LanguageModule) override {}
};

void WriteFile(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The load current range of each battery type of the catalogue below; the
// third type's range is unusable, so the window's own 500..2880 holds.
struct Range {
  long low, high;
};
constexpr Range kTypeRanges[] = {{500, 2880}, {800, 1200}, {500, 2880}};

// A program directory with a catalogue of three battery types, made once.
const std::string& ProgramDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/mg-fuzz-config-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    WriteFile(std::string(tmpl) + "/upsconfig.cfg",
              "[BATTERY]\nNrOfEntries=3\n"
              "BatteryName0=Type0\nLoadCurrentLow0=500\nLoadCurrentHigh0=2880\n"
              "BatteryName1=Type1\nLoadCurrentLow1=800\nLoadCurrentHigh1=1200\n"
              "BatteryName2=Type2\nLoadCurrentLow2=1500\nLoadCurrentHigh2=1000\n");
    return std::string(tmpl);
  }();
  return dir;
}

// The main window at its defaults, loaded as the program loads it.
struct ConfigRig {
  ConfigRig() {
    front.system.programDirectory = ProgramDir();
    ctx.texts.programDirectory = ProgramDir();
    ctx.registry = &registry;
    mg::SaveRegistryValue(registry, mg::kHkeyLocalMachine, mg::kConfigurationKey, "ProgramVersion", mg::kRegSz,
                          mg::ProgramVersionText());
    mg::SaveRegistryValue(registry, mg::kHkeyLocalMachine, mg::kConfigurationKey, "chkUPSinstall", mg::kRegDword,
                          0LL);
    if (!mg::GetRegistrySettings(ctx)) std::abort();
    Defaults();
  }
  ~ConfigRig() {
  }
  ConfigRig(const ConfigRig&) = delete;
  ConfigRig& operator=(const ConfigRig&) = delete;

  void Defaults() {
    mg::RunDefaultValuesButton(window.storedSettingControls);
    (void)window.cmbCOMPorts.SetListIndex(0);
    (void)window.cmbAccuType.SetListIndex(0);
  }
  // The message the import ended with ("" for none); a refusal as "<1057>"
  // without the value it names. One box at most: the battery list's own
  // check keeps still while the file's type and current go in.
  std::string Import(const std::string& path) {
    front.dialogs.boxes.clear();
    front.fileDialogs.answers.push_back(path);
    mg::ProgramFileDialogs files(ctx);
    mg::ReadConfigurationFromFile(ctx, files);
    const auto& boxes = front.dialogs.boxes;
    if (boxes.empty()) return "";
    if (boxes.size() != 1) std::abort();
    const std::string& text = boxes.back().text;
    if (text.rfind("<1057>\r\r<3302> ", 0) == 0) return "<1057>";
    return text;
  }
  void Export(const std::string& path) {
    front.dialogs.boxes.clear();
    front.fileDialogs.answers.push_back(path);
    mg::ProgramFileDialogs files(ctx);
    mg::WriteConfigurationToFile(ctx, files);
    if (front.dialogs.boxes.size() != 1 || front.dialogs.Last().text != "<1060>\r\r" + path) std::abort();
  }
  // Every control an import may change, as comparable text.
  std::map<std::string, std::string> Controls() const {
    std::map<std::string, std::string> m;
    for (const mg::Control* c : window.Controls()) {
      if (auto* b = dynamic_cast<const mg::CheckBox*>(c)) m[c->Name()] = std::to_string(b->Value());
      if (auto* t = dynamic_cast<const mg::TextBox*>(c)) m[c->Name()] = t->Text();
      if (auto* l = dynamic_cast<const mg::ComboBox*>(c)) m[c->Name()] = std::to_string(l->ListIndex());
      if (auto* o = dynamic_cast<const mg::OptionButton*>(c)) m[c->Name()] = o->Value() ? "1" : "0";
    }
    return m;
  }

  IdStrings strings;
  mg::MemoryRegistry registry;
  mg::test::FakeFrontEnd front;
  mg::VirtualPump pump;
  mg::LoopbackSerial link{pump};
  mg::Session session{front.Platform(pump, link, strings)};
  mg::frmMain& window = session.MainWindow();
  mg::AppContext& ctx = session.Context();
};

// A number box's text as the window holds it: plain digits, no more than
// `largest`.
long Number(const mg::TextBox& box, long largest) {
  const std::string& t = box.Text();
  if (t.empty() || t.size() > 5) std::abort();
  for (char c : t)
    if (c < '0' || c > '9') std::abort();
  const long v = std::stol(t);
  if (v > largest) std::abort();
  return v;
}

void CheckInRange(const mg::frmMain& w) {
  for (const mg::CheckBox* b : {&w.chkUPSinstall, &w.chkEnableNotifications, &w.chkEnableCriticalAlarmTime,
                                &w.chkShutDownAction, &w.chkIgnoreMissingUPS, &w.chkTWL, &w.chkSDT, &w.chkPOT})
    if (b->Value() != 0 && b->Value() != 1) std::abort();
  for (const mg::ComboBox* l : {&w.cmbCOMPorts, &w.cboShutDownOption, &w.cmbAccuType})
    if (l->ListIndex() < (l == &w.cmbAccuType ? -1 : 0) || l->ListIndex() >= l->ListCount()) std::abort();
  (void)Number(w.txtFirstFalueTime, 999);
  (void)Number(w.txtSubsequentFailureTime, 999);
  (void)Number(w.txtTWLMin, 15);
  (void)Number(w.txtTWLSec, 59);
  (void)Number(w.txtPOTMin, 15);
  (void)Number(w.txtPOTSec, 59);
  (void)Number(w.txtSDTSec, 59);
  const long sdtMin = Number(w.txtSDTMin, 165);
  const long critical = Number(w.txtCriticalAlarmTime, 99);
  if (w.chkSDT.Value() == 1 && critical > 0 && critical >= sdtMin) std::abort();
  // No battery type: the window's own range.
  const int type = w.cmbAccuType.ListIndex();
  const Range r = type < 0 ? Range{500, 2880} : kTypeRanges[static_cast<std::size_t>(type)];
  const long lcs = Number(w.txtLCS, r.high);
  if (lcs < r.low) std::abort();
  const std::int32_t level = mg::GetPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1]);
  if (level != 0 && level != 180 && level != 215) std::abort();
  const std::string& path = w.txtExecuteProgramm.Text();
  if (path.size() > 254) std::abort();
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = ProgramDir() + "/import.ini";
  const std::string exported = ProgramDir() + "/export.ini";
  WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  std::remove(exported.c_str());

  ConfigRig rig;
  if (rig.window.cmbAccuType.ListCount() != 3) std::abort();
  const auto before = rig.Controls();
  const std::string shown = rig.Import(file);
  if (shown == "<1057>") {
    if (rig.front.dialogs.boxes.size() != 1 || rig.front.dialogs.Last().flags != mg::kMbIconExclamation)
      std::abort();
    if (rig.Controls() != before) std::abort();
    return 0;
  }
  if (shown != "<1059>") std::abort();
  CheckInRange(rig.window);

  const auto imported = rig.Controls();
  rig.Export(exported);
  rig.Defaults();
  if (rig.Import(exported) != "<1059>") std::abort();
  if (rig.Controls() != imported) std::abort();
  return 0;
}
