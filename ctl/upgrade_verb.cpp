// mainsguardctl upgrade FILE: the firmware tab's Start button without the
// window. The same firmware code runs (image checks, the dialogue, the
// closing step and the window reload); only the progress is shown on
// standard error instead of a bar and a percentage label.
#include <optional>
#include <streambuf>
#include <string>

#include "ctl/ctl_session.h"
#include "ctl/ctl_texts.h"
#include "ctl/headless.h"
#include "ctl/upgrade_progress.h"
#include "ctl/verbs.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_firmware.h"
#include "firmware/upgrade_protocol.h"
#include "protocol/replies.h"
#include "protocol/link_state.h"
#include "protocol/version_gates.h"
#include "shell/frm_main.h"

namespace mg::ctl {

namespace {

// Everything else written to the stream while the bar's line is open (a
// message box's line, a warning) first ends that line, so that it does not
// run on behind the bar. The bar itself writes to the buffer underneath.
class BarLineGuard : public std::streambuf {
 public:
  BarLineGuard(std::ostream& stream, UpgradeProgress*& progress)
      : stream_(stream), progress_(progress), below_(stream.rdbuf()) {
    stream_.rdbuf(this);
  }
  ~BarLineGuard() override { stream_.rdbuf(below_); }
  BarLineGuard(const BarLineGuard&) = delete;
  BarLineGuard& operator=(const BarLineGuard&) = delete;
  std::streambuf* Below() const { return below_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    EndBar();
    return below_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    EndBar();
    return below_->sputn(s, n);
  }
  int sync() override { return below_->pubsync(); }

 private:
  void EndBar() {
    if (progress_ != nullptr) progress_->EndLine();
  }
  std::ostream& stream_;
  UpgradeProgress*& progress_;
  std::streambuf* below_;
};

// The reason an upgrade that did not complete gives on its way out.
std::string Reason(UpgradeOutcome outcome, const std::string& port) {
  switch (outcome) {
    case UpgradeOutcome::NotConnected: return Tr(kTxtUpgradeNotConnected, {port});
    case UpgradeOutcome::NoStart: return Tr(kTxtUpgradeNoStart);
    case UpgradeOutcome::Cancelled:
      return Tr(kTxtUpgradeCancelled);
    case UpgradeOutcome::Refused: return Tr(kTxtUpgradeRefused);
    case UpgradeOutcome::NoAnswer: return Tr(kTxtUpgradeNoAnswer);
    case UpgradeOutcome::NotConfirmed: return Tr(kTxtUpgradeNotConfirmed);
    case UpgradeOutcome::LineLost: return Tr(kTxtUpgradeLineLost, {port});
    case UpgradeOutcome::Ending: return Tr(kTxtUpgradeInterrupted);
    case UpgradeOutcome::Completed: break;
  }
  return {};
}

}  // namespace

bool CheckUpgradeImage(const CtlOptions& o, std::ostream& err) {
  const std::string file = AbsoluteFile(o);
  std::string why;
  // Only the verdict counts here: the upgrade reads the file again for the
  // session that sends it.
  UpgradeState image;
  switch (ReadFirmwareImage(image, file)) {
    case ImageReadStatus::Ok: return true;
    case ImageReadStatus::Unreadable:
      why = file + " cannot be read (no such file, not a regular file, or not readable)";
      break;
    case ImageReadStatus::TooShort:
      why = file + " is too short for a firmware image (at least " + std::to_string(kImageFileMinBytes) +
            " bytes)";
      break;
    case ImageReadStatus::NotAnImage:
      why = file + " is not a firmware upgrade image (it lacks the UPG mark)";
      break;
  }
  LogLine(err, "error", why + "; nothing was sent");
  return false;
}

int RunUpgrade(CtlRig& rig, const CtlOptions& o, std::ostream&, std::ostream& err) {
  AppContext& ctx = rig.Context();
  frmMain& w = rig.Main();
  if (!rig.Connected()) {
    LogLine(err, "error", Tr(kTxtUpgradeNotConnected, {rig.PortName()}));
    return Finish(rig, kExitFailure, err);
  }
  // The window offers the upgrade only where the UPS can take one: normal
  // firmware from 02.00 on (it knows the upgrade request), or a boot loader
  // that showed the upgrade frame.
  const bool upgradable =
      ctx.link.bootMode ? w.fraFirmWareUpdate.Visible() : FirmwareVersionAtLeast(ctx.link, "02.00");
  if (!upgradable) {
    LogLine(err, "error", Tr(kTxtUpgradeNotUpgradable, {rig.PortName(), w.txtFirmware_Version.Text()}));
    return Finish(rig, kExitFailure, err);
  }

  const bool terminal = rig.terminal.ErrIsTerminal();
  UpgradeProgress* open = nullptr;  // the bar whose line the guard ends
  std::optional<BarLineGuard> guard;
  if (terminal) guard.emplace(err, open);
  std::ostream raw(terminal ? guard->Below() : err.rdbuf());
  UpgradeProgress progress(raw, terminal ? UpgradeProgress::Style::Bar : UpgradeProgress::Style::Lines,
                           rig.terminal.Columns());
  open = &progress;
  // The bar follows the window's progress bar; its range is the blocks'
  // once the transfer runs. A cancel puts the bar back to 0: that is not
  // progress to show.
  const int token = w.ProgressBar.Subscribe([&] {
    if (ctx.link.upgradeInProgress && !ctx.upgrade.upgradeCancel && w.ProgressBar.Max() == kLastBlock)
      progress.Show(w.ProgressBar.Value(), w.ProgressBar.Max(), rig.pump.NowMs());
  });
  w.txtBinFile.SetText(AbsoluteFile(o));
  const std::optional<UpgradeOutcome> outcome = StartUpgrade(ctx);
  w.ProgressBar.Unsubscribe(token);
  progress.EndLine();
  open = nullptr;

  if (!outcome.has_value()) {
    LogLine(err, "error", Tr(kTxtUpgradeImageRefused));
    return Finish(rig, kExitFailure, err);
  }
  if (*outcome != UpgradeOutcome::Completed) {
    LogLine(err, "error", Reason(*outcome, rig.PortName()));
    return Finish(rig, kExitFailure, err);
  }
  LogLine(err, "info", Tr(kTxtUpgradeComplete));
  return Finish(rig, kExitOk, err);
}

void InterruptUpgrade(CtlRig& rig, std::ostream& err) {
  // The first signal during the transfer is the Cancel button: the block on
  // the line goes whole, then the UPS is told to restart. Before the
  // transfer, or a second time, the session ends (an end during the
  // transfer also tells the UPS to restart, at once).
  const AppContext& ctx = rig.Context();
  if (ctx.link.upgradeInProgress && !ctx.upgrade.upgradeCancel) {
    LogLine(err, "warning", Tr(kTxtUpgradeCancelling));
    rig.Main().cmdCancelUpgrade.Click();
    return;
  }
  rig.End();
}

}  // namespace mg::ctl
