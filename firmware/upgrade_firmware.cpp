/*
 * Takes a firmware upgrade from its start to a recorded outcome. A click reaches StartUpgrade,
 * which locks the tab's controls and hands the file box's text to UpgradeFirmware; that one has
 * ReadFirmwareImage fill ctx.upgrade with the blocks and then lets RunUpgradeProtocol send them
 * from there. Two flags tie the steps together: link.upgradeInProgress turns away a second start,
 * and upgrade.upgradeCancel carries a cancel press into the running dialogue.
 */
#include "firmware/upgrade_firmware.h"

#include <filesystem>
#include <system_error>

#include "firmware/firmware_context.h"
#include "firmware/firmware_controls.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_protocol.h"
#include "platform/dialogs.h"
#include "protocol/port_controls.h"
#include "protocol/status_controls.h"
#include "protocol/window_buttons.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr int kMsgImageUnreadable = 1049;

// The window's own buttons are off and the pointer is an hourglass while
// the upgrade runs; the destructor puts them back on every way out.
class WindowBusy {
 public:
  WindowBusy(StatusReporter& status, WindowButtons& buttons)
      : status_(status), buttons_(buttons), defaultValuesEnabled_(buttons.cmdDefaultValues.Enabled()) {
    status_.ShowPointer(kPointerHourglass);
    buttons_.cmdApply.SetEnabled(false);
    buttons_.cmdCancel.SetEnabled(false);
    buttons_.cmdOK.SetEnabled(false);
    buttons_.cmdDefaultValues.SetEnabled(false);
  }
  ~WindowBusy() {
    status_.ShowPointer(kPointerDefault);
    buttons_.cmdApply.SetEnabled(true);
    buttons_.cmdCancel.SetEnabled(true);
    buttons_.cmdOK.SetEnabled(true);
    buttons_.cmdDefaultValues.SetEnabled(defaultValuesEnabled_);
  }
  // A copy would put the buttons back when it was destroyed, while the upgrade still ran.
  WindowBusy(const WindowBusy&) = delete;
  WindowBusy& operator=(const WindowBusy&) = delete;

 private:
  StatusReporter& status_;
  WindowButtons& buttons_;
  // Read before the constructor turns the button off: cmdDefaultValues may have been off already
  // and then stays off afterwards, while the other three come back enabled regardless.
  bool defaultValuesEnabled_;
};

void Inform(FirmwareContext& ctx, int id) {
  ctx.dialogs->MessageBox(LanguageString(id), kAppTitle, kMbOk | kMbIconInformation);
}

void ResetProgress(FirmwareControls& main) {
  (void)main.ProgressBar.SetValue(main.ProgressBar.Min());
  main.labProzent.SetCaption("0");
}

}  // namespace

void EnableUpgradeControls(FirmwareContext& ctx, bool enable) {
  FirmwareControls* main = RequireService(ctx.firmwareTab, "firmwareTab");
  if (main == nullptr) return;
  if (UpgradeEvents* events = RequireService(ctx.upgradeEvents, "upgradeEvents")) {
    events->ShowWhatsThisButton(enable);
  }
  // Without port controls only the port list is skipped; the file box and the buttons below still
  // change.
  if (ctx.ports) ctx.ports->cmbCOMPorts.SetEnabled(enable);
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
  // Reached only by a value outside the enumerators above, since each case returns.
  return "unknown";
}

}  // namespace

std::optional<UpgradeOutcome> UpgradeFirmware(FirmwareContext& ctx, const std::string& fileName) {
  FirmwareControls* main = RequireService(ctx.firmwareTab, "firmwareTab");
  if (main == nullptr || RequireService(ctx.dialogs, "dialogs") == nullptr) return std::nullopt;
  StatusReporter* status = RequireService(ctx.status, "status");
  WindowButtons* buttons = RequireService(ctx.buttons, "buttons");
  if (status == nullptr || buttons == nullptr) return std::nullopt;
  std::error_code ec;
  // The error_code overload turns a failed lookup into false instead of an exception. A directory
  // passes here, but ReadFirmwareImage refuses it as Unreadable, which shows the same message.
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) {
    Inform(ctx, kMsgImageUnreadable);
    return std::nullopt;
  }
  // Built after the early returns and alive to the end of the function, so the refusal messages
  // below still appear with the window's buttons off.
  WindowBusy busy(*status, *buttons);
  switch (ReadFirmwareImage(ctx.upgrade, fileName)) {
    case ImageReadStatus::Ok: {
      const UpgradeOutcome outcome = RunUpgradeProtocol(ctx);
      // Only an image that was read gets an entry, for example "cancelled: /tmp/a.bin"; a refused
      // file leaves none.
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

std::optional<UpgradeOutcome> StartUpgrade(FirmwareContext& ctx) {
  FirmwareControls* main = RequireService(ctx.firmwareTab, "firmwareTab");
  if (main == nullptr || ctx.link.upgradeInProgress) return std::nullopt;
  EnableUpgradeControls(ctx, false);
  ResetProgress(*main);
  const std::optional<UpgradeOutcome> outcome = UpgradeFirmware(ctx, main->txtBinFile.Text());
  // Reached for a refused file too, so another one can be chosen at once.
  EnableUpgradeControls(ctx, true);
  return outcome;
}

void cmdStartUpgrade_Click(FirmwareContext& ctx) { (void)StartUpgrade(ctx); }

void cmdCancelUpgrade_Click(FirmwareContext& ctx) {
  FirmwareControls* main = RequireService(ctx.firmwareTab, "firmwareTab");
  if (main == nullptr) return;
  if (!ctx.link.upgradeInProgress) EnableUpgradeControls(ctx, true);
  // The dialogue looks at this flag before each block. RunUpgradeProtocol clears it before
  // connecting, so a press while nothing runs does not cancel the next upgrade.
  ctx.upgrade.upgradeCancel = true;
  ResetProgress(*main);
}

void AttachFirmware(FirmwareContext& ctx) {
  FirmwareControls* main = RequireService(ctx.firmwareTab, "firmwareTab");
  if (main == nullptr) return;
  // Both handlers hold a reference, so ctx must outlive them. The tab is looked up in ctx afresh
  // on each click.
  main->cmdStartUpgrade.OnClick = [&ctx] { cmdStartUpgrade_Click(ctx); };
  main->cmdCancelUpgrade.OnClick = [&ctx] { cmdCancelUpgrade_Click(ctx); };
}

}  // namespace mg
