// SaveRegistrySettings: the values and their order, the start command and
// the log-in entry, and that a save is all or nothing.
#include <cstdlib>
#include <map>

#include "platform/linux/sqlite_registry.h"
#include "settings/stored_settings.h"
#include "settings_fixture.h"

namespace mg::test {
namespace {

// The order counts: the first test compares this list element by element with the recorded writes.
// Its length also sets how many failure positions the failing-write test tries, so a value added
// to the save has to be added here at the same place.
const char* const kSavedNames[] = {
    "ProgramVersion", "chkUPSinstall", "cmbComPorts", "chkEnableNotifications",
    "txtFirstFalueTime", "txtSubsequentFailureTime", "chkEnableCriticalAlarmTime",
    "txtCriticalAlarmTime", "chkShutDownAction", "txtExecuteProgramm", "cboShutDownOption",
    "chkIgnoreMissingUPS", "cmbAccuType", "UpsStart", "chkTWL", "txtTWLMin", "txtTWLSec",
    "chkSDT", "txtSDTMin", "txtSDTSec", "chkPOT", "txtPOTMin", "txtPOTSec", "txtLCS",
    "optPowerFailLevel"};

// The start command is the one saved value kept under the run key; the others share the
// configuration key.
std::string KeyOf(std::string_view name) {
  return std::string(name == kUpsStartValue ? kRunKey : kConfigurationKey);
}

class SettingsSaveTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(GetRegistrySettings(ctx));  // first run: the store holds the defaults
    // Drops what the first load recorded, so that the tests see only the writes and entries of
    // their own saves.
    reg.writes.clear();
    autostart.entries.clear();
  }
  // Every saved value as it reads back.
  std::map<std::string, std::string> Saved(RegistryBackend& store) {
    std::map<std::string, std::string> out;
    for (const char* name : kSavedNames)
      out[name] = ReadRegistryValue(store, kHkeyLocalMachine, KeyOf(name), name);
    return out;
  }
  // These edits are what a half-finished save would leak into the store. They sit at positions 2,
  // 3, 10 and 16 of the save order.
  void EditWindow() {
    window.chkUPSinstall.SetValue(1);
    ASSERT_TRUE(window.cmbCOMPorts.SetListIndex(1));
    window.txtTWLMin.SetText("3");
    window.txtExecuteProgramm.SetText("/usr/bin/sync");
  }
};

TEST_F(SettingsSaveTest, WritesEveryValueInItsOrderInOneBatch) {
  // Taken as a baseline because the set-up may already have flushed.
  const int flushesBefore = reg.mem.FlushCount();
  EditWindow();

  const SaveOutcome outcome = SaveRegistrySettings(ctx);

  ASSERT_TRUE(outcome.stored);
  std::vector<std::string> expected;
  for (const char* name : kSavedNames) expected.push_back(KeyOf(name) + "|" + name);
  EXPECT_EQ(reg.writes, expected);
  EXPECT_EQ(reg.mem.FlushCount(), flushesBefore + 1);  // the commit, nothing in between
  EXPECT_FALSE(reg.mem.InBatch());
  // Numbers are stored padded with zeros to three digits, the port as its list text and not its
  // index.
  EXPECT_EQ(Read("chkUPSinstall"), "001");
  EXPECT_EQ(Read("cmbComPorts"), "COM2");
  EXPECT_EQ(Read("txtTWLMin"), "003");
  EXPECT_EQ(Read("txtExecuteProgramm"), "/usr/bin/sync");
}

TEST_F(SettingsSaveTest, StartCommandAndLogInEntryFollowTrayMonitoring) {
  // Ticking again after the 0 shows that the entry is rewritten in both directions.
  for (int ticked : {1, 0, 1}) {
    window.chkUPSinstall.SetValue(ticked);
    const SaveOutcome outcome = SaveRegistrySettings(ctx);
    ASSERT_TRUE(outcome.stored);
    EXPECT_TRUE(outcome.autostartWritten);
    const std::string argument = ticked ? "/RUN" : "/DONOTHING";
    // The program path contains a space and is stored without quotes, followed by one space and
    // the argument. The log-in entry gets the two parts separately.
    EXPECT_EQ(Read(kUpsStartValue, kRunKey), "/opt/mains guard/bin/mainsguard " + argument);
    EXPECT_EQ(autostart.entries.back().programPath, "/opt/mains guard/bin/mainsguard");
    EXPECT_EQ(autostart.entries.back().argument, argument);
  }
}

// Leading digits count and the rest is dropped, so "12abc" gives 012, and an empty text gives 000.
// A number too large for a 32-bit int stops at 2147483647, which also shows that three digits are
// a minimum width and not a limit.
TEST_F(SettingsSaveTest, NumbersAreTakenFromTheTextsStart) {
  window.txtLCS.SetText("12abc");
  window.txtTWLMin.SetText("");
  window.txtSubsequentFailureTime.SetText("99999999999");
  window.optPowerFailLevel[0].SetValue(false);
  ASSERT_TRUE(SaveRegistrySettings(ctx).stored);
  EXPECT_EQ(Read("txtLCS"), "012");
  EXPECT_EQ(Read("txtTWLMin"), "000");
  EXPECT_EQ(Read("txtSubsequentFailureTime"), "2147483647");
  EXPECT_EQ(Read("optPowerFailLevel"), "000");
}

// No battery type selected is stored as index -1 and loads again without a
// selection, not as the fatal case.
TEST_F(SettingsSaveTest, NoBatterySelectionSurvivesSaveAndLoad) {
  ASSERT_TRUE(window.cmbAccuType.SetListIndex(-1));
  ASSERT_TRUE(SaveRegistrySettings(ctx).stored);
  // A second window can show only what the load put there, not what the edited one still holds.
  frmMain fresh;
  SetMainWindow(ctx, &fresh);
  EXPECT_TRUE(GetRegistrySettings(ctx));
  EXPECT_EQ(fresh.cmbAccuType.ListIndex(), -1);
  EXPECT_TRUE(endCodes.empty());
  // The context outlives the local window, so its pointer must go back before that window is
  // destroyed.
  SetMainWindow(ctx, &window);
}

TEST_F(SettingsSaveTest, FailureAtAnyWriteLeavesTheStoreAsItWas) {
  const auto before = Saved(reg.mem);
  EditWindow();
  const int writes = static_cast<int>(std::size(kSavedNames));
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    // The call counter runs on from round to round, so the target is relative: after 40 calls, n =
    // 3 makes call 43 fail, the third write of this save.
    reg.failAt = reg.setCalls + n;
    const SaveOutcome outcome = SaveRegistrySettings(ctx);
    EXPECT_FALSE(outcome.stored);
    EXPECT_FALSE(reg.mem.InBatch());
    EXPECT_EQ(Saved(reg.mem), before);
    EXPECT_TRUE(autostart.entries.empty());  // the entry follows only a committed save
  }
  // Zero switches the failure off. The same edited window must now save, so the failed rounds may
  // leave nothing behind that blocks a later one.
  reg.failAt = 0;
  ASSERT_TRUE(SaveRegistrySettings(ctx).stored);
  EXPECT_EQ(Read("chkUPSinstall"), "001");
  EXPECT_EQ(autostart.entries.size(), 1u);
}

// The real store: a process that dies in the middle of a save leaves the
// database as it was before the save began.
class CrashingRegistry : public RegistryBackend {
 public:
  // Only a reference is kept, so the wrapped store must outlive this object.
  CrashingRegistry(RegistryBackend& inner, int dieAt) : inner_(inner), dieAt_(dieAt) {}
  long OpenKey(std::uint32_t h, std::string_view p) override { return inner_.OpenKey(h, p); }
  long CreateKey(std::uint32_t h, std::string_view p) override { return inner_.CreateKey(h, p); }
  long QueryValue(std::uint32_t h, std::string_view p, std::string_view n, RegValue* o) override {
    return inner_.QueryValue(h, p, n, o);
  }
  long SetValue(std::uint32_t h, std::string_view p, std::string_view n,
                const RegValue& v) override {
    // _Exit runs no destructors, so neither a rollback nor an orderly close of the store happens.
    // With dieAt 12, eleven writes have reached the inner store, among them three of the window
    // edits.
    if (++calls_ == dieAt_) std::_Exit(0);
    return inner_.SetValue(h, p, n, v);
  }
  long Flush(std::uint32_t h, std::string_view p) override { return inner_.Flush(h, p); }
  long BeginBatch() override { return inner_.BeginBatch(); }
  long CommitBatch() override { return inner_.CommitBatch(); }
  void RollbackBatch() override { inner_.RollbackBatch(); }

 private:
  RegistryBackend& inner_;
  int dieAt_;
  int calls_ = 0;
};

TEST_F(SettingsSaveTest, CrashInTheMiddleOfASaveLeavesTheDatabaseAsItWas) {
  const std::string root = dir + "/machine";
  std::map<std::string, std::string> before;
  {
    // The block closes this connection before the death test starts its child, since an SQLite
    // connection must not be carried across a fork. The context keeps pointing at the closed store
    // until the end of the test.
    SqliteRegistry store(root);
    ctx.registry = &store;
    ASSERT_TRUE(SaveRegistrySettings(ctx).stored);
    before = Saved(store);
  }
  EditWindow();
  // The statement runs in a child process, so its change to the context does not reach the parent.
  // Exit code 0 means the planned death; a save that got through would end with 1.
  EXPECT_EXIT(
      {
        SqliteRegistry store(root);
        CrashingRegistry crashing(store, 12);
        ctx.registry = &crashing;
        SaveRegistrySettings(ctx);
        std::_Exit(1);  // not reached: the save dies at its twelfth write
      },
      ::testing::ExitedWithCode(0), "");
  SqliteRegistry store(root);
  EXPECT_EQ(Saved(store), before);
  // The local store goes away with this test, while the fixture still holds the context.
  ctx.registry = &reg;
}

// The entry is written after the commit, so its failure cannot undo the stored values; the outcome
// reports the two results separately.
TEST_F(SettingsSaveTest, LogInEntryFailureIsReportedAndTheStoreKeepsTheSave) {
  autostart.failWith = "The start entry could not be written: disk full";
  window.chkUPSinstall.SetValue(1);
  const SaveOutcome outcome = SaveRegistrySettings(ctx);
  EXPECT_TRUE(outcome.stored);
  EXPECT_FALSE(outcome.autostartWritten);
  EXPECT_EQ(outcome.autostartError, autostart.failWith);
  EXPECT_EQ(Read("chkUPSinstall"), "001");
}

}  // namespace
}  // namespace mg::test
