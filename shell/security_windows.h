#pragma once
// The password lock of the tray menu: the three small windows that ask for
// the password (frmEnterPassword), define or change it (frmPassDefine) and
// hold the security options and the language choice (frmSecurityConfig),
// the wait that keeps the main window disabled while one of them is open,
// and the two entry points the tray menu calls.
//
// The windows are shown modeless and topmost; each clears its open flag
// (ctx.security, shell/security_state.h) when it unloads, which ends the wait of whoever opened it. The store
// value "SecurityPassword" holds a verifier (support/password_hash.h),
// never the password; typed passwords are zeroed in memory as soon as the
// window is done with them.
//
// Threading: UI thread only.

#include <string>
#include <vector>

#include "platform/controls.h"

namespace mg {

struct AppContext;

inline constexpr std::string_view kSecurityPasswordValue = "SecurityPassword";
inline constexpr std::string_view kGermanLanguageFile = "\\languageGER.dll";
inline constexpr std::string_view kGermanHelpFile = "\\UPSWHATSTHISHELPGER.HLP";

// Disables the main window, sets flag and lets events run (100 ms apart)
// until the flag is cleared by the dialog's unload; then gives the main
// window back its earlier enabled state. Returns false when the program
// began to end meanwhile (ctx.ending): the caller closes its dialog.
bool WaitWhileDialogOpen(AppContext& ctx, bool& flag);

// A window of the lock: loads (design texts translated, made topmost) on
// Show, hides and forgets its secrets on Unload.
class LockWindow : public Form {
 public:
  LockWindow(AppContext& ctx, std::string name) : Form(std::move(name)), ctx_(ctx) {}
  bool IsLoaded() const { return loaded_; }
  // Loads the window when it is not loaded, then shows it.
  void Show();
  // Hides the window, runs its unload handler (which clears its open flag).
  void Unload();

 protected:
  virtual void Form_Load() = 0;
  virtual void Form_Unload() = 0;
  void Message(int id);
  AppContext& ctx_;

 private:
  bool loaded_ = false;
  std::vector<std::string> designCaptions_;  // the window's, then each control's
};

class frmEnterPassword : public LockWindow {
 public:
  explicit frmEnterPassword(AppContext& ctx);

  Label Label4{"Label4"};
  TextBox txtEnterPassword{"txtEnterPassword"};
  CommandButton cmdOK{"cmdOK"};
  CommandButton cmdCancel{"cmdCancel"};
  // The "SecurityPassword" value read at load, empty when none is stored.
  std::string mStoredVerifier;

 private:
  void Form_Load() override;
  void Form_Unload() override;
  void cmdOK_Click();
};

class frmPassDefine : public LockWindow {
 public:
  explicit frmPassDefine(AppContext& ctx);

  Label Label4{"Label4"};
  TextBox txtOldPassword{"txtOldPassword"};
  Label Label2{"Label2"};
  TextBox txtNewPassword{"txtNewPassword"};
  Label Label1{"Label1"};
  TextBox txtVerifyNewPassword{"txtVerifyNewPassword"};
  CommandButton cmdOK{"cmdOK"};
  CommandButton cmdCancel{"cmdCancel"};
  std::string mStoredVerifier;

 private:
  void Form_Load() override;
  void Form_Unload() override;
  // OK: old password wrong -> message 1061, stays open; new and repeated
  // differ -> 1062, stays open; otherwise the new verifier is stored,
  // ctx.security.passwordAccepted set and the window unloaded. A verifier that cannot
  // be made or stored -> message 2201, stays open, nothing accepted.
  void cmdOK_Click();
  void WipeBoxes();
};

class frmSecurityConfig : public LockWindow {
 public:
  frmSecurityConfig(AppContext& ctx, frmPassDefine& passDefine);

  MenuItem mnuPassword{"mnuPassword"};
  MenuItem mnuChangePassword{"mnuChangePassword"};
  MenuItem mnuLanguage{"mnuLanguage"};
  MenuItem mnuEnglish{"mnuEnglish"};
  MenuItem mnuGerman{"mnuGerman"};
  CheckBox chkEnableSecureInputs{"chkEnableSecureInputs"};
  CheckBox chkDisableBlockedInputs{"chkDisableBlockedInputs"};
  CommandButton cmdOK{"cmdOK"};
  CommandButton cmdCancel{"cmdCancel"};

 private:
  void Form_Load() override;
  void Form_Unload() override;
  void mnuChangePassword_Click();
  // Stores both options and the language in one batch; the options take
  // effect at once, the language at the next start. A store that refuses
  // the batch -> message 2202 and the window stays open.
  void cmdOK_Click();

  frmPassDefine& passDefine_;
};

// The three windows of the lock, made once for the run.
struct SecurityWindows {
  explicit SecurityWindows(AppContext& ctx)
      : enterPassword(ctx), passDefine(ctx), securityConfig(ctx, passDefine) {}
  frmEnterPassword enterPassword;
  frmPassDefine passDefine;
  frmSecurityConfig securityConfig;
};

// The tray access check of Configuration, Import, Export and Exit: with the
// secure-inputs option on, asks for the password and answers whether it
// was given; otherwise true at once.
bool CheckSecureInput(AppContext& ctx, SecurityWindows& windows);

// The Security menu entry: asks for the password (or, while none is
// defined, has one defined), then opens the security options.
void OpenSecurityConfiguration(AppContext& ctx, SecurityWindows& windows);

}  // namespace mg
