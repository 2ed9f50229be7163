// The stored settings table across its four paths: every setting the window
// shows goes through save and load, and through export and import, and
// comes back as it went in. A row that one path leaves out, or a kind that
// one path handles wrongly, shows here as the setting that did not return.
#include <algorithm>
#include <string>

#include "configuration/ups_parameters.h"
#include "platform/fake/fake_file_dialogs.h"
#include "settings/config_file.h"
#include "settings/stored_settings.h"
#include "shell/file_dialogs.h"
#include "settings_fixture.h"

namespace mg::test {
namespace {

// Two values per setting, as the control shows them, each unlike the
// other, so that a path that leaves a control alone is caught whichever
// value the control held before. Both sets keep the window's own rules
// (SDT minutes above the critical alarm time, the current within the
// battery types' range), so no handler moves a value.
struct RoundTrip {
  std::string_view name;
  std::string a;
  std::string b;
};
const RoundTrip kCases[] = {
    {"chkUPSinstall", "1", "0"},
    {"cmbComPorts", "COM3", "COM5"},
    {"chkEnableNotifications", "0", "1"},
    {"txtFirstFalueTime", "7", "12"},
    {"txtSubsequentFailureTime", "90", "30"},
    {"chkEnableCriticalAlarmTime", "0", "1"},
    {"txtCriticalAlarmTime", "3", "4"},
    {"chkShutDownAction", "1", "0"},
    {"txtExecuteProgramm", "/usr/local/bin/before shutdown.sh", " \"quoted\" "},
    {"cboShutDownOption", "2", "0"},
    {"chkIgnoreMissingUPS", "1", "0"},
    {"cmbAccuType", "2", "1"},
    {"chkTWL", "0", "1"},
    {"txtTWLMin", "1", "2"},
    {"txtTWLSec", "20", "5"},
    {"chkSDT", "1", "0"},
    {"txtSDTMin", "9", "6"},
    {"txtSDTSec", "30", "15"},
    {"chkPOT", "0", "1"},
    {"txtPOTMin", "3", "1"},
    {"txtPOTSec", "45", "50"},
    {"txtLCS", "1250", "900"},
    {"optPowerFailLevel", "215", "180"},
};

bool HasControl(const StoredSetting& s) {
  return s.kind != SettingKind::Version && s.kind != SettingKind::Start;
}

// A setting's control as one text: check value, box text, list item or
// index, power-fail level.
std::string Shown(const frmMain& w, const StoredSetting& s) {
  switch (s.kind) {
    case SettingKind::Check: return std::to_string(CheckOf(w.storedSettingControls, s).Value());
    case SettingKind::Number:
    case SettingKind::Path: return TextOf(w.storedSettingControls, s).Text();
    case SettingKind::Index: return std::to_string(ListOf(w.storedSettingControls, s).ListIndex());
    case SettingKind::Port: return ListOf(w.storedSettingControls, s).Text();
    case SettingKind::Level:
      return std::to_string(GetPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1]));
    default: return {};
  }
}

void Show(frmMain& w, const StoredSetting& s, const std::string& v) {
  switch (s.kind) {
    case SettingKind::Check: CheckOf(w.storedSettingControls, s).SetValue(std::stoi(v)); break;
    case SettingKind::Number:
    case SettingKind::Path: TextOf(w.storedSettingControls, s).SetText(v); break;
    case SettingKind::Index: ASSERT_TRUE(ListOf(w.storedSettingControls, s).SetListIndex(std::stoi(v))) << s.name; break;
    case SettingKind::Port: {
      const auto& items = ListOf(w.storedSettingControls, s).List();
      const auto at = std::find(items.begin(), items.end(), v);
      ASSERT_NE(at, items.end()) << s.name;
      ASSERT_TRUE(ListOf(w.storedSettingControls, s).SetListIndex(static_cast<int>(at - items.begin())));
      break;
    }
    case SettingKind::Level:
      ShowPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1], std::stoi(v));
      break;
    default: break;
  }
}

class StoredSettingsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ctx.fileDialogs = &files;
    PutCurrentVersion();
    ASSERT_TRUE(GetRegistrySettings(ctx));
    file = dir + "/settings.ini";
  }

  void ShowAll(bool first) {
    for (const RoundTrip& c : kCases) Show(window, StoredSettingNamed(c.name), first ? c.a : c.b);
  }
  // Every case's control against the set that went in.
  void ExpectAll(bool first, const char* path) {
    for (const RoundTrip& c : kCases)
      EXPECT_EQ(Shown(window, StoredSettingNamed(c.name)), first ? c.a : c.b) << path << ": " << c.name;
  }

  FakeFileDialogs files;
  ProgramFileDialogs program{ctx};
  std::string file;
};

// Every row that a control shows has a case here, and every such row is in
// the configuration file: a new row cannot slip past the round trip.
TEST_F(StoredSettingsTest, EveryWindowSettingHasARoundTripCase) {
  for (const StoredSetting& s : StoredSettings()) {
    if (!HasControl(s)) {
      EXPECT_FALSE(s.inFile) << s.name;
      continue;
    }
    EXPECT_TRUE(s.inFile) << s.name;
    const bool covered = std::any_of(std::begin(kCases), std::end(kCases),
                                     [&](const RoundTrip& c) { return c.name == s.name; });
    EXPECT_TRUE(covered) << s.name << " has no round-trip case";
  }
}

TEST_F(StoredSettingsTest, EverySettingComesBackThroughStoreAndFile) {
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first set" : "second set");
    ShowAll(first);
    ASSERT_TRUE(SaveRegistrySettings(ctx).stored);
    ShowAll(!first);
    LoadRegistrySettings(ctx);
    ExpectAll(first, "save, load");

    dialogs.boxes.clear();
    files.answers.push_back(file);
    WriteConfigurationToFile(ctx, program);
    ShowAll(!first);
    files.answers.push_back(file);
    ReadConfigurationFromFile(ctx, program);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.Last().text, "<1059>") << "the import took the exported file";
    ExpectAll(first, "export, import");
  }
  EXPECT_EQ(Read("ProgramVersion"), ProgramVersionText());
}

}  // namespace
}  // namespace mg::test
