// Configuration files: export and import through the file dialogs and the
// real INI layer, with files a user may bring from anywhere.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fake/fake_file_dialogs.h"
#include "configuration/battery_window.h"
#include "settings/config_file.h"
#include "settings/stored_settings.h"
#include "shell/file_dialogs.h"
#include "settings_fixture.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

// Every control an import may change, as one comparable text.
std::map<std::string, std::string> Controls(const frmMain& w) {
  std::map<std::string, std::string> m;
  for (const Control* c : w.Controls()) {
    if (auto* b = dynamic_cast<const CheckBox*>(c)) m[c->Name()] = std::to_string(b->Value());
    if (auto* t = dynamic_cast<const TextBox*>(c)) m[c->Name()] = t->Text();
    if (auto* l = dynamic_cast<const ComboBox*>(c)) m[c->Name()] = std::to_string(l->ListIndex());
    if (auto* o = dynamic_cast<const OptionButton*>(c)) m[c->Name()] = o->Value() ? "1" : "0";
  }
  return m;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ConfigFileTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ctx.fileDialogs = &files;
    PutCurrentVersion();
    ASSERT_TRUE(GetRegistrySettings(ctx));
    RunDefaultValuesButton(window.storedSettingControls);
    ASSERT_TRUE(window.cmbAccuType.SetListIndex(0));
    file = dir + "/settings.ini";
    dialogs.boxes.clear();
  }

  // Values that differ from the defaults in every exported control.
  void SetDistinctValues() {
    frmMain& w = window;
    w.chkUPSinstall.SetValue(1);
    (void)w.cmbCOMPorts.SetListIndex(2);
    w.chkEnableNotifications.SetValue(0);
    w.txtFirstFalueTime.SetText("7");
    w.txtSubsequentFailureTime.SetText("90");
    w.chkEnableCriticalAlarmTime.SetValue(0);
    w.txtCriticalAlarmTime.SetText("3");
    w.chkShutDownAction.SetValue(1);
    w.txtExecuteProgramm.SetText("/usr/local/bin/before shutdown.sh");
    (void)w.cboShutDownOption.SetListIndex(2);
    w.chkIgnoreMissingUPS.SetValue(1);
    (void)w.cmbAccuType.SetListIndex(2);
    w.chkTWL.SetValue(0);
    w.txtTWLMin.SetText("1");
    w.txtTWLSec.SetText("20");
    w.chkSDT.SetValue(1);
    w.txtSDTMin.SetText("9");
    w.txtSDTSec.SetText("30");
    w.chkPOT.SetValue(0);
    w.txtPOTMin.SetText("3");
    w.txtPOTSec.SetText("45");
    w.txtLCS.SetText("1250");
    ShowPowerFailLevel(w.optPowerFailLevel[0], w.optPowerFailLevel[1], 215);
  }
  void Export() {
    files.answers.push_back(file);
    WriteConfigurationToFile(ctx, program);
  }
  void Import() {
    files.answers.push_back(file);
    ReadConfigurationFromFile(ctx, program);
  }
  // The key=value lines of the file, in order.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void WriteLines(const std::vector<std::string>& lines) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) f << l << "\n";
  }

  FakeFileDialogs files;
  // The program's dialogs over the scripted ones, as the tray menu hands in.
  ProgramFileDialogs program{ctx};
  std::string file;
};

TEST_F(ConfigFileTest, ExportWritesEveryKeyInOrderAndImportRestoresEveryControl) {
  SetDistinctValues();
  window.txtFirmware_Version.SetText("USV 02.07");
  window.txtFirmware_Date.SetText("11.03.09");
  PutText("ups_last_start", "16.12.2026 10:00:00");
  PutDword("upsBatteryTemp", 25);
  PutText("upsRemainCurrentHigh", "OFF");
  const auto exported = Controls(window);

  Export();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.Last().text, "<1060>\r\r" + file) << "the message names the file";
  EXPECT_EQ(dialogs.Last().flags, kMbIconInformation);
  const auto& save = files.calls.back();
  EXPECT_EQ(save.kind, FileDialogs::Kind::Save);
  EXPECT_EQ(save.settings.filter, std::string("<3306> (*.ini)\0*.ini\0", 21));
  EXPECT_EQ(save.settings.title, "<3304>");
  EXPECT_EQ(save.settings.flags, kOfnSaveFlags);
  EXPECT_EQ(save.owner, &window);

  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "[UPS]", "IDENTIFIER=UPS_Configuration_File",
                         "ProgrammVersion=" + ProgramVersionText(), "FirmwareVersion=USV 02.07 11.03.09",
                         "chkUPSinstall=1", "cmbComPorts=COM3", "chkEnableNotifications=0",
                         "txtFirstFalueTime=7", "txtSubsequentFailureTime=90",
                         "chkEnableCriticalAlarmTime=0", "txtCriticalAlarmTime=3", "chkShutDownAction=1",
                         "txtExecuteProgramm=/usr/local/bin/before shutdown.sh", "cboShutDownOption=2",
                         "chkIgnoreMissingUPS=1", "cmbAccuType=2", "chkTWL=0", "txtTWLMin=1",
                         "txtTWLSec=20", "chkSDT=1", "txtSDTMin=9", "txtSDTSec=30", "chkPOT=0",
                         "txtPOTMin=3", "txtPOTSec=45", "txtLCS=1250", "optPowerFailLevel=215",
                         "ups_last_start=16.12.2026 10:00:00", "upsBatteryTemp=025",
                         "upsRemainCurrentHigh=OFF"}));

  // Back to the defaults, then the file puts every control back.
  RunDefaultValuesButton(window.storedSettingControls);
  (void)window.cmbCOMPorts.SetListIndex(0);
  (void)window.cmbAccuType.SetListIndex(0);
  ASSERT_NE(Controls(window), exported);
  const std::string storedBefore = Read("txtLCS");
  Import();
  EXPECT_EQ(Controls(window), exported);
  EXPECT_EQ(dialogs.Last().text, "<1059>");
  EXPECT_EQ(dialogs.Last().flags, kMbIconInformation);
  EXPECT_EQ(files.calls.back().settings.title, "<3305>");
  EXPECT_EQ(files.calls.back().settings.flags, kOfnOpenFlags);
  // Import changes the window only; Apply stores.
  EXPECT_EQ(Read("txtLCS"), storedBefore);
}

// A read drops blanks around a value and one pair of quotes: a path that
// has either is written so that it still imports as it was.
TEST_F(ConfigFileTest, ProgramPathsReadBackAsExported) {
  const struct {
    std::string path, line;
  } cases[] = {
      {"/usr/local/bin/before shutdown.sh", "txtExecuteProgramm=/usr/local/bin/before shutdown.sh"},
      {"  /opt/run me ", "txtExecuteProgramm=\"  /opt/run me \""},
      {"\"/opt/q\"", "txtExecuteProgramm=\"\"/opt/q\"\""},
      {"'x'", "txtExecuteProgramm=\"'x'\""},
      {"\"/opt/half", "txtExecuteProgramm=\"/opt/half"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    window.txtExecuteProgramm.SetText(c.path);
    Export();
    const auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    window.txtExecuteProgramm.SetText("/other");
    Import();
    EXPECT_EQ(dialogs.Last().text, "<1059>");
    EXPECT_EQ(window.txtExecuteProgramm.Text(), c.path);
  }
}

TEST_F(ConfigFileTest, ExportOverAnExistingFileKeepsItsOtherKeys) {
  WriteLines({"; kept", "[UPS]", "upsLifeTimeLed=1", "txtLCS=999", "[Other]", "x=y"});
  Export();
  const auto lines = Lines();
  EXPECT_EQ(lines[0], "; kept");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "upsLifeTimeLed=1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "txtLCS=" + window.txtLCS.Text()), lines.end());
  EXPECT_EQ(lines.back(), "x=y");
}

TEST_F(ConfigFileTest, ExportThatCannotBeWrittenLeavesTheOldFileWhole) {
  WriteLines({"[UPS]", "IDENTIFIER=UPS_Configuration_File", "txtLCS=800"});
  const std::string before = ReadFile(file);

  // A value that cannot be an INI line.
  window.txtExecuteProgramm.SetText("/bin/a\nIDENTIFIER=x");
  Export();
  EXPECT_EQ(dialogs.Last().text, "<2200>\r\r" + file);
  EXPECT_EQ(dialogs.Last().flags, kMbIconExclamation);
  EXPECT_EQ(ReadFile(file), before);

  // A full disk: the write of the new file fails part-way.
  window.txtExecuteProgramm.SetText(std::string(200, 'p'));
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 300;
  setrlimit(RLIMIT_FSIZE, &small);
  Export();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(dialogs.Last().text, "<2200>\r\r" + file);
  EXPECT_EQ(ReadFile(file), before);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2) << "settings.ini and upsconfig.cfg only, no temporary file left";
}

TEST_F(ConfigFileTest, CancelledOrMissingFileDoesNothing) {
  WriteConfigurationToFile(ctx, program);  // the script is empty: cancelled
  ReadConfigurationFromFile(ctx, program);
  files.answers.push_back(dir + "/absent.ini");
  ReadConfigurationFromFile(ctx, program);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_FALSE(fs::exists(file));
}

// Files that must not reach the window: refused whole, nothing changed.
TEST_F(ConfigFileTest, HostileFilesAreRefusedAndChangeNothing) {
  Export();
  const std::vector<std::string> valid = Lines();
  auto with = [&valid](const std::string& key, const std::string& line) {
    std::vector<std::string> out;
    for (const auto& l : valid) {
      if (l.rfind(key + "=", 0) == 0) {
        if (!line.empty()) out.push_back(line);
      } else {
        out.push_back(l);
      }
    }
    return out;
  };
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* key;  // the value the message names
  } cases[] = {
      {"no identifier", with("IDENTIFIER", ""), "IDENTIFIER"},
      {"identifier in other case", with("IDENTIFIER", "IDENTIFIER=ups_configuration_file"), "IDENTIFIER"},
      {"identifier in another section", {"[Other]", "IDENTIFIER=UPS_Configuration_File"}, "IDENTIFIER"},
      {"check box 2", with("chkTWL", "chkTWL=2"), "chkTWL"},
      {"check box text", with("chkSDT", "chkSDT=yes"), "chkSDT"},
      {"non-numeric minutes", with("txtTWLMin", "txtTWLMin=abc"), "txtTWLMin"},
      {"negative seconds", with("txtPOTSec", "txtPOTSec=-3"), "txtPOTSec"},
      {"fraction", with("txtSDTMin", "txtSDTMin=4.5"), "txtSDTMin"},
      {"over-long number", with("txtLCS", "txtLCS=0000000000001200"), "txtLCS"},
      {"battery beyond its list", with("cmbAccuType", "cmbAccuType=3"), "cmbAccuType"},
      {"shutdown kind beyond its list", with("cboShutDownOption", "cboShutDownOption=3"), "cboShutDownOption"},
      {"unknown port", with("cmbComPorts", "cmbComPorts=COM12"), "cmbComPorts"},
      {"no port", with("cmbComPorts", ""), "cmbComPorts"},
      {"power-fail level", with("optPowerFailLevel", "optPowerFailLevel=200"), "optPowerFailLevel"},
      {"carriage return in a path", with("txtExecuteProgramm", "txtExecuteProgramm=/bin/a\r/bin/b"), "txtExecuteProgramm"},
      {"NUL in a path", with("txtExecuteProgramm", std::string("txtExecuteProgramm=/bin/a\0b", 27)), "txtExecuteProgramm"},
      {"over-long path", with("txtExecuteProgramm", "txtExecuteProgramm=/" + std::string(300, 'x')), "txtExecuteProgramm"},
      {"not an INI file", {std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)}, "IDENTIFIER"},
  };
  // The file they are made from loads.
  WriteLines(valid);
  Import();
  ASSERT_EQ(dialogs.Last().text, "<1059>");
  SetDistinctValues();
  const auto before = Controls(window);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLines(c.lines);
    dialogs.boxes.clear();
    Import();
    // The message names the value, and its line where the [UPS] section has it.
    std::string where;
    bool inUps = false;
    for (std::size_t n = 0; n < c.lines.size(); ++n) {
      if (!c.lines[n].empty() && c.lines[n][0] == '[') inUps = c.lines[n] == "[UPS]";
      if (inUps && c.lines[n].rfind(std::string(c.key) + "=", 0) == 0) {
        where = " (<3303> " + std::to_string(n + 1) + ")";
        break;
      }
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.Last().text, "<1057>\r\r<3302> " + std::string(c.key) + where);
    EXPECT_EQ(dialogs.Last().flags, kMbIconExclamation);
    EXPECT_EQ(Controls(window), before);
  }
}

// A window without a battery type (a stored type the catalogue no longer
// has) exports "cmbAccuType=-1"; that file imports again, as no type.
TEST_F(ConfigFileTest, ExportWithoutABatteryTypeImportsAgain) {
  SetDistinctValues();
  ASSERT_TRUE(window.cmbAccuType.SetListIndex(-1));
  const auto exported = Controls(window);
  Export();
  const auto lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cmbAccuType=-1"), lines.end());

  RunDefaultValuesButton(window.storedSettingControls);
  ASSERT_TRUE(window.cmbAccuType.SetListIndex(1));
  dialogs.boxes.clear();
  Import();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.Last().text, "<1059>");
  EXPECT_EQ(window.cmbAccuType.ListIndex(), -1);
  EXPECT_EQ(Controls(window), exported);
}

// The file's battery type reaches the window before its current does: the
// type is judged with the file's current, not with the one the window had,
// so a file whose pair fits loads without a word about the current.
TEST_F(ConfigFileTest, ImportJudgesTheFilesBatteryTypeWithTheFilesCurrent) {
  std::ofstream(dir + "/upsconfig.cfg")
      << "[BATTERY]\nNrOfEntries=2\nBatteryName0=Wide\nLoadCurrentLow0=500\nLoadCurrentHigh0=2880\n"
      << "BatteryName1=AGM 12 V 9 Ah\nLoadCurrentLow1=900\nLoadCurrentHigh1=1800\n";
  ReadUpsConfigFile(ctx);
  FillAccuTypeList(ctx);
  ASSERT_TRUE(window.cmbAccuType.SetListIndex(1));
  window.txtLCS.SetText("1000");
  Export();
  ASSERT_TRUE(window.cmbAccuType.SetListIndex(0));
  window.txtLCS.SetText("2500");  // outside the file's type
  dialogs.boxes.clear();

  Import();
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.Last().text, "<1059>");
  EXPECT_EQ(window.cmbAccuType.ListIndex(), 1);
  EXPECT_EQ(window.txtLCS.Text(), "1000");
}

// Export and import start in the folder last chosen in (kept in the store),
// else in the home folder; never in the program's data folder.
TEST_F(ConfigFileTest, DialogsStartInTheFolderLastUsedElseHome) {
  system.directories.insert(dir);
  ASSERT_EQ(Read(kLastFolderValue), kNotFound);
  Export();
  Import();
  ASSERT_EQ(files.calls.size(), 2u);
  // The fixture's program directory is dir itself: the first start is home.
  EXPECT_EQ(files.calls[0].settings.initialDirectory, "/home/user/");
  EXPECT_EQ(files.calls[1].settings.initialDirectory, dir + "/");
  EXPECT_EQ(Read(kLastFolderValue), dir + "/");

  // A folder that has gone since: home again.
  system.directories.erase(dir);
  WriteConfigurationToFile(ctx, program);  // cancelled
  EXPECT_EQ(files.calls.back().settings.initialDirectory, "/home/user/");
}

// Numbers outside a field's range are brought into it, as typing them
// would be; nothing beyond a field's range ever reaches the window.
TEST_F(ConfigFileTest, OutOfRangeNumbersAreBroughtIntoTheirFieldsRange) {
  Export();
  const std::vector<std::string> valid = Lines();
  const struct {
    std::string key, value, control, expected;
  } cases[] = {
      {"txtTWLMin", "99", "txtTWLMin", "15"},
      {"txtTWLSec", "75", "txtTWLSec", "0"},
      {"txtSDTMin", "999", "txtSDTMin", "165"},
      {"txtPOTMin", "16", "txtPOTMin", "15"},
      {"txtPOTSec", "60", "txtPOTSec", "0"},
      {"txtLCS", "9000", "txtLCS", "2880"},
      {"txtLCS", "10", "txtLCS", "500"},
      {"txtLCS", "", "txtLCS", "500"},
      {"txtFirstFalueTime", "5000", "txtFirstFalueTime", "999"},
      {"txtCriticalAlarmTime", "150", "txtCriticalAlarmTime", "4"},  // below SDT 5 min
      {"txtCriticalAlarmTime", "5", "txtCriticalAlarmTime", "4"},
      {"txtCriticalAlarmTime", "007", "txtCriticalAlarmTime", "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    std::vector<std::string> lines;
    for (const auto& l : valid) lines.push_back(l.rfind(c.key + "=", 0) == 0 ? c.key + "=" + c.value : l);
    WriteLines(lines);
    Import();
    EXPECT_EQ(dialogs.Last().text, "<1059>");
    EXPECT_EQ(static_cast<TextBox*>(window.Find(c.control))->Text(), c.expected);
  }
}

}  // namespace
}  // namespace mg::test
