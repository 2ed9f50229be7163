/*
 * Puts a password in front of the tray menu's actions and lets the user set that password, the
 * security options and the language. An entry point shows a window and then waits in
 * WaitWhileDialogOpen; the window's Form_Unload clears its open flag in ctx.security, which ends
 * the wait, and the entry point then reads passwordAccepted to decide. Show must come before the
 * wait, which blocks until that unload. Loading either password window resets passwordAccepted, so
 * a cancel leaves it false. LockWindow pairs each load with one unload, where the password windows
 * wipe what they read or were given.
 */
#include "shell/security_windows.h"

#include <cstdint>

#include "platform/dialogs.h"
#include "platform/pump.h"
#include "monitoring/message_windows.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/startup.h"
#include "support/language.h"
#include "support/password_hash.h"
#include "support/text_number.h"

namespace mg {

namespace {

constexpr int kDialogPollMs = 100;
constexpr int kMsgOldPasswordWrong = 1061;
constexpr int kMsgRepetitionDiffers = 1062;
constexpr int kMsgPasswordWrong = 1063;
constexpr int kMsgPasswordNotStored = 2201;
constexpr int kMsgOptionsNotStored = 2202;

// A value of the configuration key; "Not Found" when absent or unreadable.
std::string Stored(AppContext& ctx, std::string_view name) {
  RegistryBackend* store = RequireService(ctx.registry, "registry");
  if (store == nullptr) return std::string(kNotFound);
  return ReadRegistryValue(*store, kHkeyLocalMachine, kConfigurationKey, name);
}

// The stored verifier, empty when no password is defined.
std::string StoredVerifier(AppContext& ctx) {
  std::string v = Stored(ctx, kSecurityPasswordValue);
  // Turns the not-found marker into an empty verifier, so the marker text itself is never taken
  // for a stored password.
  if (v == kNotFound) WipeSecret(v);
  return v;
}

}  // namespace

bool WaitWhileDialogOpen(AppContext& ctx, bool& flag) {
  Pump* pump = RequireService(ctx.pump, "pump");
  Form* main = ctx.main;
  // Waits can nest: when the options window opens the password window, the main window is already
  // disabled, so false is recorded here and the inner wait leaves it disabled for the outer one.
  const bool wasEnabled = main ? main->Enabled() : true;
  if (main) main->SetEnabled(false);
  flag = true;
  while (pump && flag && !ctx.ending) {
    pump->ProcessEvents();
    if (!flag || ctx.ending) break;
    pump->Sleep(kDialogPollMs);
  }
  if (main) {
    main->SetEnabled(true);
    main->SetEnabled(wasEnabled);
  }
  return !ctx.ending;
}

// ---- LockWindow ----

void LockWindow::Show() {
  // A window that is already loaded is only made visible: passwordAccepted, the verifier and the
  // typed text stay as they are.
  if (!loaded_) {
    loaded_ = true;
    // Every load starts from the design, as a window made afresh does, so
    // that the translation at load finds its placeholders again.
    if (designCaptions_.empty()) {
      // Taken at the first Show, not in the constructor, because the derived class sets its
      // captions and registers its controls only after this base is built.
      designCaptions_.push_back(caption);
      for (Control* c : Controls()) designCaptions_.push_back(c->Caption());
    } else {
      SetCaption(designCaptions_[0]);
      // Entry 0 is the window's own caption, so control i finds its text at i + 1: the first
      // control, i = 0, takes entry 1. The order of Controls() must therefore not change between
      // loads.
      for (std::size_t i = 0; i < Controls().size(); ++i) Controls()[i]->SetCaption(designCaptions_[i + 1]);
    }
    Form_Load();
  }
  SetVisible(true);
}

void LockWindow::Unload() {
  if (!loaded_) return;
  // Cleared before the hide and the handler, so an Unload that arrives during either returns at
  // once and Form_Unload runs once per load.
  loaded_ = false;
  SetVisible(false);
  Form_Unload();
}

void LockWindow::Message(int id) {
  if (Dialogs* d = RequireService(ctx_.dialogs, "dialogs")) {
    d->MessageBox(LanguageString(ctx_.texts, id), kAppTitle, kMbOk | kMbIconExclamation);
  }
}

// ---- frmEnterPassword ----

frmEnterPassword::frmEnterPassword(AppContext& ctx) : LockWindow(ctx, "frmEnterPassword") {
  caption = "@780";
  Label4.SetCaption("@781");
  cmdOK.SetCaption("@782");
  cmdCancel.SetCaption("@783");
  txtEnterPassword.SetPasswordChar('*');
  for (Control* c : std::initializer_list<Control*>{&Label4, &txtEnterPassword, &cmdOK, &cmdCancel})
    Register(*c);
  SetSizeTwips(4800, 1900);
  OnActivate = [this] { txtEnterPassword.SetFocus(); };
  cmdOK.OnClick = [this] { cmdOK_Click(); };
  cmdCancel.OnClick = [this] { Unload(); };
}

void frmEnterPassword::Form_Load() {
  TranslateForm(ctx_.texts, *this);
  MakeTopmost(ctx_, *this);
  ctx_.security.passwordAccepted = false;
  mStoredVerifier = StoredVerifier(ctx_);
}

void frmEnterPassword::cmdOK_Click() {
  const bool match = PasswordMatches(txtEnterPassword.Text(), mStoredVerifier);
  // The typed text is not kept, right or wrong: another try starts empty.
  txtEnterPassword.Wipe();
  if (match) {
    // Set before Unload, whose cleared flag lets the waiting caller go on and read it.
    ctx_.security.passwordAccepted = true;
    Unload();
  } else {
    Message(kMsgPasswordWrong);
  }
}

void frmEnterPassword::Form_Unload() {
  txtEnterPassword.Wipe();
  WipeSecret(mStoredVerifier);
  ctx_.security.enterPasswordOpen = false;
}

// ---- frmPassDefine ----

frmPassDefine::frmPassDefine(AppContext& ctx) : LockWindow(ctx, "frmPassDefine") {
  caption = "@750";
  Label4.SetCaption("@751");
  Label2.SetCaption("@752");
  Label1.SetCaption("@753");
  cmdOK.SetCaption("@754");
  cmdCancel.SetCaption("@755");
  for (TextBox* t : {&txtOldPassword, &txtNewPassword, &txtVerifyNewPassword}) t->SetPasswordChar('*');
  for (Control* c : std::initializer_list<Control*>{&Label4, &txtOldPassword, &Label2, &txtNewPassword,
                                                    &Label1, &txtVerifyNewPassword, &cmdOK, &cmdCancel})
    Register(*c);
  SetSizeTwips(5200, 2900);
  OnActivate = [this] {
    // The old-password box is disabled while a first password is defined, so the focus then goes
    // to a box that can take input.
    if (txtOldPassword.Enabled()) {
      txtOldPassword.SetFocus();
    } else {
      txtNewPassword.SetFocus();
    }
  };
  cmdOK.OnClick = [this] { cmdOK_Click(); };
  cmdCancel.OnClick = [this] { Unload(); };
}

void frmPassDefine::WipeBoxes() {
  for (TextBox* t : {&txtOldPassword, &txtNewPassword, &txtVerifyNewPassword}) t->Wipe();
}

void frmPassDefine::Form_Load() {
  TranslateForm(ctx_.texts, *this);
  MakeTopmost(ctx_, *this);
  ctx_.security.passwordAccepted = false;
  WipeSecret(mStoredVerifier);
  WipeBoxes();
  mStoredVerifier = StoredVerifier(ctx_);
}

void frmPassDefine::cmdOK_Click() {
  // While a first password is defined, the old box is empty and disabled and the verifier is
  // empty, so two empty values are compared here.
  if (!PasswordMatches(txtOldPassword.Text(), mStoredVerifier)) {
    txtOldPassword.Wipe();
    Message(kMsgOldPasswordWrong);
    return;
  }
  // The old password stays in its box, so the user only has to type the new one twice again.
  if (txtNewPassword.Text() != txtVerifyNewPassword.Text()) {
    txtNewPassword.Wipe();
    txtVerifyNewPassword.Wipe();
    Message(kMsgRepetitionDiffers);
    return;
  }
  // Only the verifier reaches the store; an older plain-text value is
  // replaced by it here.
  std::string verifier = MakePasswordVerifier(txtNewPassword.Text(), ctx_.security.passwordCost);
  // Stays false when no verifier could be made, the registry service is absent or the value read
  // back differs; each case ends in message 2201 with the window open.
  bool stored = false;
  if (!verifier.empty()) {
    if (RegistryBackend* store = RequireService(ctx_.registry, "registry")) {
      SaveRegistryValue(*store, kHkeyLocalMachine, kConfigurationKey, kSecurityPasswordValue, kRegSz,
                        verifier);
      // The save swallows errors; a password the store did not take must
      // not be reported as defined.
      stored = ReadRegistryValue(*store, kHkeyLocalMachine, kConfigurationKey,
                                 kSecurityPasswordValue) == verifier;
    }
  }
  if (!stored) {
    Message(kMsgPasswordNotStored);
    return;
  }
  ctx_.security.passwordAccepted = true;
  Unload();
}

void frmPassDefine::Form_Unload() {
  WipeBoxes();
  WipeSecret(mStoredVerifier);
  ctx_.security.passDefineOpen = false;
}

// ---- frmSecurityConfig ----

frmSecurityConfig::frmSecurityConfig(AppContext& ctx, frmPassDefine& passDefine)
    : LockWindow(ctx, "frmSecurityConfig"), passDefine_(passDefine) {
  caption = "@800";
  cmdOK.SetCaption("@801");
  cmdCancel.SetCaption("@802");
  mnuPassword.SetCaption("@803");
  mnuChangePassword.SetCaption("@804");
  mnuLanguage.SetCaption("@805");
  mnuEnglish.SetCaption("@806");
  mnuGerman.SetCaption("@807");
  chkEnableSecureInputs.SetCaption("@810");
  chkDisableBlockedInputs.SetCaption("@811");
  mnuChangePassword.SetContainer(&mnuPassword);
  mnuEnglish.SetContainer(&mnuLanguage);
  mnuGerman.SetContainer(&mnuLanguage);
  for (Control* c : std::initializer_list<Control*>{
           &mnuPassword, &mnuChangePassword, &mnuLanguage, &mnuEnglish, &mnuGerman,
           &chkEnableSecureInputs, &chkDisableBlockedInputs, &cmdOK, &cmdCancel})
    Register(*c);
  SetSizeTwips(6000, 2600);
  OnActivate = [this] { chkEnableSecureInputs.SetFocus(); };
  mnuEnglish.OnClick = [this] {
    mnuEnglish.SetChecked(true);
    mnuGerman.SetChecked(false);
  };
  mnuGerman.OnClick = [this] {
    mnuGerman.SetChecked(true);
    mnuEnglish.SetChecked(false);
  };
  mnuChangePassword.OnClick = [this] { mnuChangePassword_Click(); };
  cmdOK.OnClick = [this] { cmdOK_Click(); };
  cmdCancel.OnClick = [this] { Unload(); };
}

void frmSecurityConfig::Form_Load() {
  GVarRecord& gVar = ctx_.settings.gVar;
  MakeTopmost(ctx_, *this);
  TranslateForm(ctx_.texts, *this);
  const std::string secure = Stored(ctx_, "gVar.EnableSecureInputs");
  // A missing value leaves the option as it is in gVar, so the box shows the setting in force.
  if (secure != kNotFound) gVar.EnableSecureInputs = TextToInt(secure);
  const std::string blocked = Stored(ctx_, "gVar.DisableBlockedInputs");
  if (blocked != kNotFound) gVar.DisableBlockedInputs = TextToInt(blocked);
  const std::string language = Stored(ctx_, "language");
  // A stored "\languageGER.dll" contains GER and selects German; a missing value or a name without
  // GER selects English.
  const bool german = language != kNotFound && language.find("GER") != std::string::npos;
  mnuGerman.SetChecked(german);
  mnuEnglish.SetChecked(!german);
  // Only the exact value 1 ticks a box; a stored 2, for example, shows as unticked.
  chkEnableSecureInputs.SetValue(gVar.EnableSecureInputs == 1 ? 1 : 0);
  chkDisableBlockedInputs.SetValue(gVar.DisableBlockedInputs == 1 ? 1 : 0);
}

void frmSecurityConfig::mnuChangePassword_Click() {
  passDefine_.Show();
  // The password window is shared, and OpenSecurityConfiguration disables this box when the first
  // password is defined, so it is enabled again here.
  passDefine_.txtOldPassword.SetEnabled(true);
  // WaitWhileDialogOpen disables only the main window, so this window has to block its own input
  // while the password window is open.
  SetEnabled(false);
  const bool goOn = WaitWhileDialogOpen(ctx_, ctx_.security.passDefineOpen);
  if (!goOn) passDefine_.Unload();
  SetEnabled(true);
  chkEnableSecureInputs.SetFocus();
}

void frmSecurityConfig::cmdOK_Click() {
  RegistryBackend* store = RequireService(ctx_.registry, "registry");
  if (store == nullptr) return;
  const bool german = mnuGerman.Checked();
  // The four values are written as one batch; one that cannot start skips the writes, one that
  // cannot be committed is rolled back, and both end in message 2202.
  bool ok = store->BeginBatch() == kRegOk;
  if (ok) {
    auto put = [&](std::string_view name, std::uint32_t type, const StoreValue& v) {
      SaveRegistryValue(*store, kHkeyLocalMachine, kConfigurationKey, name, type, v);
    };
    put("gVar.EnableSecureInputs", kRegDword, static_cast<long long>(chkEnableSecureInputs.Value()));
    put("gVar.DisableBlockedInputs", kRegDword,
        static_cast<long long>(chkDisableBlockedInputs.Value()));
    // The language in use stays until the next start, which loads it.
    put("language", kRegSz, std::string(german ? kGermanLanguageFile : kDefaultLanguageFile));
    put("helpfile", kRegSz, std::string(german ? kGermanHelpFile : kDefaultHelpFile));
    ok = store->CommitBatch() == kRegOk;
    if (!ok) store->RollbackBatch();
  }
  // The save swallows single errors; what the store holds now decides.
  ok = ok && TextToInt(Stored(ctx_, "gVar.EnableSecureInputs")) == chkEnableSecureInputs.Value() &&
       Stored(ctx_, "language") == (german ? kGermanLanguageFile : kDefaultLanguageFile);
  if (!ok) {
    Message(kMsgOptionsNotStored);
    return;
  }
  GVarRecord& gVar = ctx_.settings.gVar;
  // Reached only after the read-back agreed, so CheckSecureInput follows a changed option only
  // once it is stored.
  gVar.EnableSecureInputs = chkEnableSecureInputs.Value();
  gVar.DisableBlockedInputs = chkDisableBlockedInputs.Value();
  Unload();
}

void frmSecurityConfig::Form_Unload() { ctx_.security.securityConfigOpen = false; }

// ---- entry points ----

bool CheckSecureInput(AppContext& ctx, SecurityWindows& windows) {
  if (ctx.settings.gVar.EnableSecureInputs != 1) return true;
  windows.enterPassword.Show();
  if (!WaitWhileDialogOpen(ctx, ctx.security.enterPasswordOpen)) {
    windows.enterPassword.Unload();
    return false;
  }
  return ctx.security.passwordAccepted;
}

void OpenSecurityConfiguration(AppContext& ctx, SecurityWindows& windows) {
  bool goOn;
  // Asks whether a password exists, not whether the option is on, so the security options are
  // guarded even while EnableSecureInputs is 0.
  if (Stored(ctx, kSecurityPasswordValue) != kNotFound) {
    windows.enterPassword.Show();
    goOn = WaitWhileDialogOpen(ctx, ctx.security.enterPasswordOpen);
    if (!goOn) windows.enterPassword.Unload();
  } else {
    windows.passDefine.Show();
    windows.passDefine.txtOldPassword.SetEnabled(false);
    goOn = WaitWhileDialogOpen(ctx, ctx.security.passDefineOpen);
    if (!goOn) windows.passDefine.Unload();
  }
  // The wait also returns true after a cancel, so passwordAccepted is needed as well before the
  // options open.
  if (!goOn || !ctx.security.passwordAccepted) return;
  windows.securityConfig.Show();
  if (!WaitWhileDialogOpen(ctx, ctx.security.securityConfigOpen)) windows.securityConfig.Unload();
}

}  // namespace mg
