#include "firmware/upgrade_firmware.h"

#include <filesystem>
#include <system_error>

#include "firmware/firmware_image.h"
#include "firmware/upgrade_protocol.h"
#include "platform/dialogs.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr int kMsgImageUnreadable = 1049;

// The window's own buttons are off and the pointer is an hourglass while
// the upgrade runs; the destructor puts them back on every way out.
class WindowBusy {
 public:
  explicit WindowBusy(frmMain& main)
      : main_(main), defaultValuesEnabled_(main.cmdDefaultValues.Enabled()) {
    main_.SetMousePointer(kPointerHourglass);
    main_.cmdApply.SetEnabled(false);
    main_.cmdCancel.SetEnabled(false);
    main_.cmdOK.SetEnabled(false);
    main_.cmdDefaultValues.SetEnabled(false);
  }
  ~WindowBusy() {
    main_.SetMousePointer(kPointerDefault);
    main_.cmdApply.SetEnabled(true);
    main_.cmdCancel.SetEnabled(true);
    main_.cmdOK.SetEnabled(true);
    main_.cmdDefaultValues.SetEnabled(defaultValuesEnabled_);
  }
  WindowBusy(const WindowBusy&) = delete;
  WindowBusy& operator=(const WindowBusy&) = delete;

 private:
  frmMain& main_;
  bool defaultValuesEnabled_;
};

void Inform(AppContext& ctx, int id) {
  ctx.dialogs->MessageBox(LanguageString(id), kAppTitle, kMbOk | kMbIconInformation);
}

void ResetProgress(frmMain& main) {
  (void)main.ProgressBar.SetValue(main.ProgressBar.Min());
  main.labProzent.SetCaption("0");
}

}  // namespace

void EnableUpgradeControls(AppContext& ctx, bool enable) {
  frmMain* main = RequireService(ctx.main, "main");
  if (main == nullptr) return;
  main->mStyle.SetWhatsThisButton(enable);
  main->cmbCOMPorts.SetEnabled(enable);
  main->cmdOpenBinFile.SetEnabled(enable);
  main->txtBinFile.SetEnabled(enable);
  main->cmdStartUpgrade.SetEnabled(enable);
}

namespace {

// The outcome as the history names it.
std::string_view UpgradeOutcomeName(UpgradeOutcome outcome) {
  switch (outcome) {
    case UpgradeOutcome::NotConnected: return "not connected";
    case UpgradeOutcome::NoStart: return "the UPS did not start the transfer";
    case UpgradeOutcome::Cancelled: return "cancelled";
    case UpgradeOutcome::Refused: return "refused by the UPS";
    case UpgradeOutcome::NoAnswer: return "no answer";
    case UpgradeOutcome::Completed: return "completed";
    case UpgradeOutcome::NotConfirmed: return "not confirmed";
    case UpgradeOutcome::LineLost: return "connection lost";
    case UpgradeOutcome::Ending: return "stopped as the program ended";
  }
  return "unknown";
}

}  // namespace

std::optional<UpgradeOutcome> UpgradeFirmware(AppContext& ctx, const std::string& fileName) {
  frmMain* main = RequireService(ctx.main, "main");
  if (main == nullptr || RequireService(ctx.dialogs, "dialogs") == nullptr) return std::nullopt;
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) {
    Inform(ctx, kMsgImageUnreadable);
    return std::nullopt;
  }
  WindowBusy busy(*main);
  switch (ReadFirmwareImage(ctx.upgrade, fileName)) {
    case ImageReadStatus::Ok: {
      const UpgradeOutcome outcome = RunUpgradeProtocol(ctx);
      RecordHistory(ctx, "upgrade-finished", std::string(UpgradeOutcomeName(outcome)) + ": " + fileName);
      return outcome;
    }
    case ImageReadStatus::Unreadable:
      Inform(ctx, kMsgImageUnreadable);
      break;
    case ImageReadStatus::TooShort:
      Inform(ctx, kMsgImageTooShort);
      break;
    case ImageReadStatus::NotAnImage:
      Inform(ctx, kMsgImageNotUpgrade);
      break;
  }
  return std::nullopt;
}

std::optional<UpgradeOutcome> StartUpgrade(AppContext& ctx) {
  frmMain* main = RequireService(ctx.main, "main");
  if (main == nullptr || ctx.link.upgradeInProgress) return std::nullopt;
  EnableUpgradeControls(ctx, false);
  ResetProgress(*main);
  const std::optional<UpgradeOutcome> outcome = UpgradeFirmware(ctx, main->txtBinFile.Text());
  EnableUpgradeControls(ctx, true);
  return outcome;
}

void cmdStartUpgrade_Click(AppContext& ctx) { (void)StartUpgrade(ctx); }

void cmdCancelUpgrade_Click(AppContext& ctx) {
  frmMain* main = RequireService(ctx.main, "main");
  if (main == nullptr) return;
  if (!ctx.link.upgradeInProgress) EnableUpgradeControls(ctx, true);
  ctx.upgrade.upgradeCancel = true;
  ResetProgress(*main);
}

void AttachFirmware(AppContext& ctx) {
  frmMain* main = RequireService(ctx.main, "main");
  if (main == nullptr) return;
  main->cmdStartUpgrade.OnClick = [&ctx] { cmdStartUpgrade_Click(ctx); };
  main->cmdCancelUpgrade.OnClick = [&ctx] { cmdCancelUpgrade_Click(ctx); };
}

}  // namespace mg
