// The tray lock on virtual time: the password windows as a user meets them
// (a scripted user acts whenever a window appears), the access check of the
// tray menu entries, the verifier in the store and the language choice.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/memory_registry.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"
#include "fake_front_end.h"
#include "shell/session.h"
#include "platform/linux/ini_profile.h"
#include "platform/strings.h"
#include "settings/registry_settings.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/startup.h"
#include "shell/tray_menu.h"
#include "shell/tray_window.h"
#include "support/language.h"
#include "support/password_hash.h"
#include "shell/security_windows.h"

namespace mg {
namespace {

// Password hashing is slow on purpose, so the verifiers these tests prepare themselves use the
// lowest cost to keep the run short.
constexpr PasswordCost kCheap = PasswordCost::kCheapest;

// Gives back the id in angle brackets as the text, so a message box showing text 1062 reads
// "<1062>" and a test can tell which message came without any language file. Load answers 1
// whatever the name, so choosing another language does not alter the texts here.
class IdStrings : public LanguageStrings {
 public:
  LanguageModule Load(std::string_view) override { return 1; }
  std::string Text(LanguageModule, std::uint32_t id) override { return "<" + std::to_string(id) + ">"; }
  void Free(LanguageModule) override {}
};

// A user at the screen: each time a window appears, the next action
// scripted for it runs from the event loop (the wait that keeps the window
// open pumps events).
class ScriptedUser {
 public:
  ScriptedUser(VirtualPump& pump) : pump_(pump) {}
  // Subscribes to the form's change notifications and picks out the step from hidden to shown. The
  // callback keeps the form's address as the key for both maps, so When must be given the same
  // form object, not a copy.
  void Watch(Form& form) {
    form.Subscribe([this, &form] {
      const bool shown = form.Visible();
      // The first lookup creates the entry as false, so a form first seen visible counts as just
      // having appeared. Later notifications while it stays visible find true here and take no
      // further action from the script.
      bool& was = visible_[&form];
      if (shown && !was) {
        auto& queue = script_[&form];
        // A window without a scripted action is still logged, but nobody presses a button in it. A
        // test that lets a window open must therefore script its closing, or end the wait some
        // other way.
        if (!queue.empty()) {
          auto action = std::move(queue.front());
          queue.pop_front();
          // Posted rather than called, because this callback runs while the window is still being
          // shown, before its wait has begun. The action is taken off the queue first, so a window
          // that appears again gets the next one.
          pump_.Post(std::move(action));
        }
        shownLog.push_back(form.Name());
      }
      // Hiding is recorded as well; without that, a second showing would not count as an
      // appearance and its action would never run.
      was = shown;
    });
  }
  // Actions for one form queue up and are used one per appearance, in the order given. They
  // usually capture test locals by reference, so they have to run before the test body returns.
  void When(Form& form, std::function<void()> action) { script_[&form].push_back(std::move(action)); }
  std::vector<std::string> shownLog;

 private:
  VirtualPump& pump_;
  std::map<Form*, bool> visible_;
  std::map<Form*, std::deque<std::function<void()>>> script_;
};

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Puts the test's own registry in place of the session's, so that Stored and Store work on the
    // same values as the code under test.
    ctx.registry = &reg;
    ctx.hooks.makeTopmost = [this](Form& f) { topmost.push_back(f.Name()); };
    // The main window is not watched, so shownLog holds the names of these three windows and
    // nothing else.
    for (Form* f : std::initializer_list<Form*>{&windows.enterPassword, &windows.passDefine,
                                                &windows.securityConfig})
      user.Watch(*f);
  }
  void TearDown() override {
  }

  // A value that does not exist comes back as kNotFound, not as an empty text; the first-use test
  // relies on that difference.
  std::string Stored(std::string_view name) {
    return ReadRegistryValue(reg, kHkeyLocalMachine, kConfigurationKey, name);
  }
  void Store(std::string_view name, std::string_view text) {
    SaveRegistryValue(reg, kHkeyLocalMachine, kConfigurationKey, name, kRegSz, std::string(text));
  }
  // The texts of the message boxes shown so far, oldest first. Comparing the whole list also
  // catches a box too many.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& b : dialogs.boxes) out.push_back(b.text);
    return out;
  }
  // Types into a password box as the view does.
  static void Type(TextBox& box, const std::string& text) { box.SetText(text); }

  VirtualPump pump;
  LoopbackSerial link{pump};
  IdStrings strings;
  MemoryRegistry reg;
  test::FakeFrontEnd front;
  // The program as it runs: the tray menu and its lock installed.
  Session session{front.Platform(pump, link, strings)};
  // This reference and those below are bound to parts of session and front, which must stay
  // declared above them: members are initialised in the order of their declaration.
  AppContext& ctx = session.Context();
  SecurityWindows& windows = session.Security();
  frmMain& main = session.MainWindow();
  FakeDialogs& dialogs = front.dialogs;
  FakeTray& tray = front.tray;
  FakeFileDialogs& files = front.fileDialogs;
  std::vector<std::string> topmost;  // windows made top-most, in order
  ScriptedUser user{pump};
};

// With no password in the registry the define window comes up in place of the password question,
// and the options follow directly. That is why shownLog must hold two names and no
// frmEnterPassword.
TEST_F(SecurityTest, FirstUseDefinesAPasswordThenOpensTheOptionsWithoutAskingAgain) {
  // Both flags start at the opposite of the expected value, so the test also fails if the scripted
  // action never runs.
  bool oldBoxEnabled = true;
  bool mainEnabledMeanwhile = true;
  user.When(windows.passDefine, [&] {
    auto& f = windows.passDefine;
    oldBoxEnabled = f.txtOldPassword.Enabled();
    mainEnabledMeanwhile = main.Enabled();
    Type(f.txtNewPassword, "s3cret pass");
    Type(f.txtVerifyNewPassword, "s3cret pass");
    f.cmdOK.Click();
  });
  user.When(windows.securityConfig, [&] { windows.securityConfig.cmdCancel.Click(); });

  OpenSecurityConfiguration(ctx, windows);

  EXPECT_FALSE(oldBoxEnabled);
  EXPECT_FALSE(mainEnabledMeanwhile);
  EXPECT_TRUE(main.Enabled());
  EXPECT_EQ(user.shownLog, (std::vector<std::string>{"frmPassDefine", "frmSecurityConfig"}));
  EXPECT_EQ(topmost, user.shownLog);
  const std::string verifier = Stored(kSecurityPasswordValue);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(verifier.rfind("$argon2id$", 0), 0u) << verifier;
  EXPECT_EQ(verifier.find("s3cret"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("s3cret pass", verifier));
  EXPECT_TRUE(dialogs.boxes.empty());
  // Nothing typed is kept in the windows.
  EXPECT_TRUE(windows.passDefine.txtNewPassword.Text().empty());
  EXPECT_FALSE(ctx.security.passDefineOpen || ctx.security.securityConfigOpen);
}

// The windows nest here: the options wait under the password change, and each scripted action runs
// inside the wait of the window it acts on. Both refused tries must leave the define window open.
TEST_F(SecurityTest, WrongRepetitionOrWrongOldPasswordStoresNothing) {
  Store(kSecurityPasswordValue, MakePasswordVerifier("old", kCheap));
  const std::string before = Stored(kSecurityPasswordValue);
  bool configStillOpen = false;
  user.When(windows.enterPassword, [&] {
    Type(windows.enterPassword.txtEnterPassword, "old");
    windows.enterPassword.cmdOK.Click();
  });
  user.When(windows.securityConfig, [&] {
    windows.securityConfig.mnuChangePassword.Click();  // returns once it closed
    // Reached after the define window has closed, so it shows that the options window survived the
    // cancelled change and was enabled again.
    configStillOpen = ctx.security.securityConfigOpen && windows.securityConfig.Enabled();
    windows.securityConfig.cmdCancel.Click();
  });
  user.When(windows.passDefine, [&] {
    auto& f = windows.passDefine;
    EXPECT_TRUE(f.txtOldPassword.Enabled());
    EXPECT_FALSE(windows.securityConfig.Enabled());
    Type(f.txtOldPassword, "old");
    Type(f.txtNewPassword, "new one");
    // The repetition has a zero in place of the letter o, so the old password is right and the
    // repetition alone is wrong.
    Type(f.txtVerifyNewPassword, "new 0ne");
    f.cmdOK.Click();  // 1062, stays open
    // Now the repetition agrees and the old password is the one thing wrong, which separates 1061
    // from 1062.
    Type(f.txtOldPassword, "Old");
    Type(f.txtNewPassword, "new one");
    Type(f.txtVerifyNewPassword, "new one");
    f.cmdOK.Click();  // 1061: letter case counts
    EXPECT_TRUE(ctx.security.passDefineOpen);
    f.cmdCancel.Click();
  });
  OpenSecurityConfiguration(ctx, windows);

  EXPECT_TRUE(configStillOpen);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"<1062>", "<1061>"}));
  for (const auto& b : dialogs.boxes) EXPECT_EQ(b.flags, kMbIconExclamation);
  // A verifier gets a fresh salt each time, so even storing the same password again would change
  // this text. Equality means nothing was written.
  EXPECT_EQ(Stored(kSecurityPasswordValue), before);
}

TEST_F(SecurityTest, FirstUseWithWrongRepetitionStoresNothingAndOpensNoOptions) {
  user.When(windows.passDefine, [&] {
    auto& f = windows.passDefine;
    Type(f.txtNewPassword, "a");
    Type(f.txtVerifyNewPassword, "b");
    f.cmdOK.Click();
    // The refused OK leaves the window open, so Cancel is needed to end the wait. With no password
    // defined, the options must then not appear.
    f.cmdCancel.Click();
  });
  OpenSecurityConfiguration(ctx, windows);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"<1062>"}));
  EXPECT_EQ(Stored(kSecurityPasswordValue), kNotFound);
  EXPECT_EQ(user.shownLog, (std::vector<std::string>{"frmPassDefine"}));
}

// The four guarded entries of the tray menu, with secure inputs on.
struct GuardedEntry {
  const char* item;
  std::function<bool(SecurityTest&)> happened;
};

class TrayMenuLockTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    // The session is not started in these tests, so the flag is set by hand; without it the tray
    // menu would refuse its entries.
    ctx.shell.mainFormLoaded = true;
    // Counting hooks stand in for the real refresh and the end of the process, so a test can see
    // that an entry went ahead without the window being rebuilt or the run ending.
    ctx.hooks.refreshMainForm = [this] { ++refreshes; };
    ctx.hooks.endProcess = [this](int) { ++ends; };
    ctx.settings.gVar.EnableSecureInputs = 1;
    Store(kSecurityPasswordValue, MakePasswordVerifier("pw", kCheap));
  }
  // The effect each entry has when it goes ahead.
  bool Happened(const std::string& item) {
    // The counts are compared with exactly 1, so an entry carried out twice fails too. Import and
    // export both show up as one file dialog and differ only in its kind.
    if (item == "mnuConfiguration") return refreshes == 1;
    if (item == "mnuExit") return ends == 1;
    if (item == "mnuImport")
      return files.calls.size() == 1 && files.calls[0].kind == FileDialogs::Kind::Open;
    return files.calls.size() == 1 && files.calls[0].kind == FileDialogs::Kind::Save;
  }
  int refreshes = 0;
  int ends = 0;
};

TEST_F(TrayMenuLockTest, RightPasswordLetsEachEntryProceedCancelStopsItSilently) {
  for (const std::string item : {"mnuConfiguration", "mnuImport", "mnuExport", "mnuExit"}) {
    SCOPED_TRACE(item);
    // Cancel: nothing happens, no message.
    user.When(windows.enterPassword, [&] { windows.enterPassword.cmdCancel.Click(); });
    // The password question is answered inside this call, because its wait runs the posted action.
    // The effect can therefore be checked on the next line.
    tray.OpenMenu(item);
    EXPECT_FALSE(Happened(item));
    EXPECT_TRUE(dialogs.boxes.empty());
    // A wrong try, then the right password.
    user.When(windows.enterPassword, [&] {
      Type(windows.enterPassword.txtEnterPassword, "PW");
      windows.enterPassword.cmdOK.Click();
      EXPECT_TRUE(windows.enterPassword.txtEnterPassword.Text().empty());
      Type(windows.enterPassword.txtEnterPassword, "pw");
      windows.enterPassword.cmdOK.Click();
    });
    tray.OpenMenu(item);
    EXPECT_TRUE(Happened(item));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"<1063>"}));
    // The records are shared by all passes of the loop. The Open dialog left from mnuImport, for
    // example, would make two calls during mnuExport, and Happened would report false.
    dialogs.boxes.clear();
    files.calls.clear();
    refreshes = ends = 0;
    ctx.shell.exitRan = false;
  }
}

TEST_F(TrayMenuLockTest, WithoutAStoredPasswordOnlyAnEmptyEntryIsAccepted) {
  // Assigned in place, so the pointer held in ctx.registry stays valid while the password stored
  // by SetUp disappears.
  reg = MemoryRegistry();
  user.When(windows.enterPassword, [&] {
    Type(windows.enterPassword.txtEnterPassword, "anything");
    // The first OK is refused with 1063 and empties the box; the second then offers an empty
    // entry, which is accepted when no password is stored.
    windows.enterPassword.cmdOK.Click();
    windows.enterPassword.cmdOK.Click();  // the box is empty now
  });
  tray.OpenMenu("mnuConfiguration");
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"<1063>"}));
}

TEST_F(TrayMenuLockTest, SecureInputsOffAsksNothingAndSecurityAlwaysAsks) {
  ctx.settings.gVar.EnableSecureInputs = 0;
  tray.OpenMenu("mnuConfiguration");
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(user.shownLog.empty());

  // Secure inputs are still off here, yet the security entry asks. Cancelling keeps the options
  // window from opening, so the log holds the password window alone.
  user.When(windows.enterPassword, [&] { windows.enterPassword.cmdCancel.Click(); });
  tray.OpenMenu("mnuSecConfig");
  EXPECT_EQ(user.shownLog, (std::vector<std::string>{"frmEnterPassword"}));
}

TEST_F(TrayMenuLockTest, MenuIsGreyedWhileADialogIsOpenOrTheMainWindowIsLoading) {
  bool usableDuringDialog = true;
  user.When(windows.enterPassword, [&] {
    // Opens the menu a second time from within the password window's wait, as a click on the tray
    // icon would at that moment.
    usableDuringDialog = tray.OpenMenu("mnuExit");
    windows.enterPassword.cmdCancel.Click();
  });
  tray.OpenMenu("mnuConfiguration");
  EXPECT_FALSE(usableDuringDialog);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(tray.lastMenu.front(), "@400 (greyed)");

  // While an action runs (its own dialogs let events in), no second one.
  ctx.settings.gVar.EnableSecureInputs = 0;
  bool usableDuringAction = true;
  // This hook is the effect of mnuConfiguration, so the inner OpenMenu runs while that entry's
  // action is still under way, this time with no password window open.
  ctx.hooks.refreshMainForm = [&] { usableDuringAction = tray.OpenMenu("mnuExit"); };
  tray.OpenMenu("mnuConfiguration");
  EXPECT_FALSE(usableDuringAction);
  EXPECT_EQ(ends, 0);
  // Once the action has returned the menu must be usable again; otherwise one use would block it
  // for good.
  EXPECT_TRUE(tray.OpenMenu());

  ctx.shell.mainFormLoaded = false;
  EXPECT_FALSE(tray.OpenMenu("mnuExit"));
  EXPECT_EQ(ends, 0);
}

TEST_F(TrayMenuLockTest, EndingWhileThePasswordIsAskedClosesTheWindowAndDoesNothing) {
  // No button is pressed: the wait has to notice the flag by itself, close the window and count as
  // a refusal, so the export dialog never opens.
  user.When(windows.enterPassword, [&] { ctx.ending = true; });
  tray.OpenMenu("mnuExport");
  EXPECT_TRUE(files.calls.empty());
  EXPECT_FALSE(windows.enterPassword.Visible());
  EXPECT_TRUE(main.Enabled());
}

TEST_F(SecurityTest, PlainTextValueIsAcceptedExactlyAndReplacedByAVerifierAtTheNextChange) {
  // A stored text without the verifier's prefix is compared as it stands, letter case included,
  // which is why "legacy pw" fails and "Legacy pw" passes.
  Store(kSecurityPasswordValue, "Legacy pw");
  ctx.settings.gVar.EnableSecureInputs = 1;
  user.When(windows.enterPassword, [&] {
    Type(windows.enterPassword.txtEnterPassword, "legacy pw");
    windows.enterPassword.cmdOK.Click();
    Type(windows.enterPassword.txtEnterPassword, "Legacy pw");
    windows.enterPassword.cmdOK.Click();
  });
  EXPECT_TRUE(CheckSecureInput(ctx, windows));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"<1063>"}));

  // Security entry -> password -> options -> change password.
  user.When(windows.enterPassword, [&] {
    Type(windows.enterPassword.txtEnterPassword, "Legacy pw");
    windows.enterPassword.cmdOK.Click();
  });
  user.When(windows.securityConfig, [&] {
    windows.securityConfig.mnuChangePassword.Click();
    windows.securityConfig.cmdOK.Click();
  });
  user.When(windows.passDefine, [&] {
    Type(windows.passDefine.txtOldPassword, "Legacy pw");
    // The new password equals the old one, so the change in the store can only be one of form,
    // from plain text to verifier.
    Type(windows.passDefine.txtNewPassword, "Legacy pw");
    Type(windows.passDefine.txtVerifyNewPassword, "Legacy pw");
    windows.passDefine.cmdOK.Click();
  });
  OpenSecurityConfiguration(ctx, windows);
  const std::string stored = Stored(kSecurityPasswordValue);
  EXPECT_TRUE(IsHashedVerifier(stored)) << stored;
  EXPECT_TRUE(PasswordMatches("Legacy pw", stored));
  EXPECT_FALSE(PasswordMatches("legacy pw", stored));
}

TEST_F(SecurityTest, OptionsTakeEffectAtOnceTheLanguageOnlyAfterARestart) {
  // A verifier of the empty password: the password window appears and OK on the empty box passes.
  // With no value at all the define window would come up instead.
  Store(kSecurityPasswordValue, MakePasswordVerifier("", kCheap));
  user.When(windows.enterPassword, [&] { windows.enterPassword.cmdOK.Click(); });
  user.When(windows.securityConfig, [&] {
    auto& f = windows.securityConfig;
    EXPECT_TRUE(f.mnuEnglish.Checked());
    EXPECT_FALSE(f.mnuGerman.Checked());
    f.mnuGerman.Click();
    f.chkEnableSecureInputs.SetValue(1);
    f.chkDisableBlockedInputs.SetValue(1);
    f.cmdOK.Click();
  });
  OpenSecurityConfiguration(ctx, windows);

  EXPECT_EQ(ctx.settings.gVar.EnableSecureInputs, 1);
  EXPECT_EQ(ctx.settings.gVar.DisableBlockedInputs, 1);
  // The option is stored as three-digit text, while the setting in memory is the number 1.
  EXPECT_EQ(Stored("gVar.EnableSecureInputs"), "001");
  EXPECT_EQ(Stored("language"), "\\languageGER.dll");
  EXPECT_EQ(Stored("helpfile"), "\\UPSWHATSTHISHELPGER.HLP");
  // This run keeps its language ...
  EXPECT_EQ(ctx.texts.languageFile, std::string(kDefaultLanguageFile));
  // ... the next start's settings load takes the new one.
  Store("ProgramVersion", ProgramVersionText());
  // Written directly because Store only makes text values and this one is a REG_DWORD.
  SaveRegistryValue(reg, kHkeyLocalMachine, kConfigurationKey, "chkUPSinstall", kRegDword, 0LL);
  LoadRegistrySettings(ctx);
  EXPECT_EQ(ctx.texts.languageFile, "\\languageGER.dll");

  // The window shows the stored choice the next time; Cancel stores nothing.
  user.When(windows.enterPassword, [&] { windows.enterPassword.cmdOK.Click(); });
  user.When(windows.securityConfig, [&] {
    EXPECT_TRUE(windows.securityConfig.mnuGerman.Checked());
    EXPECT_EQ(windows.securityConfig.chkEnableSecureInputs.Value(), 1);
    // The choice is changed before Cancel, so the check after the window closes shows that an
    // unconfirmed click does not reach the registry.
    windows.securityConfig.mnuEnglish.Click();
    windows.securityConfig.cmdCancel.Click();
  });
  OpenSecurityConfiguration(ctx, windows);
  EXPECT_EQ(Stored("language"), "\\languageGER.dll");
}

TEST_F(SecurityTest, WaitGivesTheMainWindowBackItsEarlierState) {
  // Disabled beforehand, so a wait that simply enabled the main window at its end, rather than
  // restoring what it found, would fail below.
  main.SetEnabled(false);
  pump.Post([this] { ctx.security.enterPasswordOpen = false; });
  EXPECT_TRUE(WaitWhileDialogOpen(ctx, ctx.security.enterPasswordOpen));
  EXPECT_FALSE(main.Enabled());
  // It waited in 100 ms steps of virtual time, not for real.
  EXPECT_LE(pump.NowMs(), 100);
}

TEST(PasswordHash, VerifierFormsAndComparison) {
  const std::string v = MakePasswordVerifier("Pässwort", kCheap);
  EXPECT_TRUE(IsHashedVerifier(v));
  EXPECT_NE(v, MakePasswordVerifier("Pässwort", kCheap)) << "a fresh salt each time";
  // Three kinds of stored value: a verifier, nothing, which matches only an empty entry, and plain
  // text, which must match exactly, down to a trailing blank. The last row has the verifier's
  // prefix but no hash behind it; it is treated as a verifier and so does not match even the
  // identical text.
  const struct {
    std::string typed, stored;
    bool match;
  } cases[] = {
      {"Pässwort", v, true},       {"pässwort", v, false},      {"", v, false},
      {"", "", true},              {"x", "", false},            {"plain", "plain", true},
      {"Plain", "plain", false},   {"plain ", "plain", false},  {"$argon2id$", "$argon2id$", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordMatches(c.typed, c.stored), c.match) << c.typed << " / " << c.stored;
  std::string secret = "top secret";
  // The address is taken before the wipe because the emptied string no longer shows its old bytes.
  // "top secret" has 10 characters, hence the 10 zero bytes expected there.
  const char* buffer = secret.data();
  WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(std::string(buffer, 10), std::string(10, '\0'));
}

}  // namespace
}  // namespace mg
