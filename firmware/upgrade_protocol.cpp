#include "firmware/upgrade_protocol.h"

#include <iostream>
#include <locale>
#include <string_view>

#include "firmware/firmware_context.h"
#include "firmware/firmware_controls.h"
#include "firmware/firmware_image.h"
#include "platform/dialogs.h"
#include "platform/pump.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/connection.h"
#include "protocol/replies.h"
#include "protocol/status_report.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr int kAnswerLimitMs = 1200;
constexpr int kUpgradeRequestPauseMs = 2000;  // the UPS restarts into its boot loader
constexpr int kResendPauseMs = 1200;
constexpr int kClosingPauseMs = 1000;
constexpr int kStartAnswers = 4;      // the echo answer and three more
constexpr int kBlockAttempts = 3;     // examinations without a decision, per block
constexpr int kResendsBeforeAsk = 3;  // "resend" answers in a row before asking
constexpr int kTimeoutsPerBlock = 4;  // silent answers after which a block is given up
constexpr std::int32_t kCompletionTextBytes = 110;
constexpr int kTransferPassMs = 1;  // how often the transfer looks for answer bytes
constexpr int kDrainLimitMs = 2000;  // a block takes 80 ms on the line

constexpr std::string_view kSendIt = "sendit";
constexpr std::string_view kResend = "resend";
constexpr std::string_view kEndeOk = "endeok";

bool Has(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

// Raises the exchange counter and the upgrade flag for as long as the
// dialogue runs, and lowers both on every way out.
class LineOwnership {
 public:
  explicit LineOwnership(LinkState& link) : link_(link) {
    link_.upgradeInProgress = true;
    ++link_.commandsInProgress;
  }
  ~LineOwnership() {
    --link_.commandsInProgress;
    link_.upgradeInProgress = false;
  }
  LineOwnership(const LineOwnership&) = delete;
  LineOwnership& operator=(const LineOwnership&) = delete;

 private:
  LinkState& link_;
};

class UpgradeRun {
 public:
  explicit UpgradeRun(FirmwareContext& ctx) : ctx_(ctx), main_(*ctx.firmwareTab) {}

  UpgradeOutcome Run() {
    UpgradeOutcome outcome = Dialogue();
    if (outcome == UpgradeOutcome::LineLost) {
      SetPointer(ctx_, kPointerDefault);
      Box(LanguageString(kMsgUpgradeLineLost) + " " + std::to_string(block_), kMbIconError);
      return outcome;
    }
    Closing();
    return outcome;
  }

  int Block() const { return block_; }

 private:
  UpgradeOutcome Dialogue() {
    SetPointer(ctx_, kPointerHourglass);

    if (!SendCommandText(ctx_, "#upgr", false, false)) return Stopped();
    ctx_.pump->Sleep(kUpgradeRequestPauseMs);
    if (ctx_.ending) return UpgradeOutcome::Ending;
    if (!SendCommandText(ctx_, "@uprd#", false, false)) return Stopped();
    std::string answer = Answer(SameLengthReply);
    bool started = false;
    for (int i = 0; i < kStartAnswers && !started; ++i) {
      if (Has(answer, kSendIt)) {
        started = true;
      } else if (!MoreAnswer(answer)) {
        answer.clear();
      }
    }
    if (!started) {
      // The last 8-byte wait above is the one that follows the fourth
      // answer: nothing more is examined.
      if (ctx_.ending) return UpgradeOutcome::Ending;
      Box(LanguageString(1050), kMbIconInformation);
      return UpgradeOutcome::NoStart;
    }
    ctx_.serial->DiscardInput();
    main_.ProgressBar.SetRange(0, kLastBlock);
    const std::string separator = UserDecimalSeparator();

    int resends = 0, timeouts = 0;
    bool again = false;  // the UPS wants block_ once more
    for (int k = 0; k <= kLastBlock; ++k) {
      if (again) k = block_;
      if (ctx_.upgrade.upgradeCancel) {
        Box(LanguageString(1051), kMbIconInformation);
        return UpgradeOutcome::Cancelled;
      }
      if (ctx_.ending) return UpgradeOutcome::Ending;
      block_ = k;
      const UpgradeBlock& rec = ctx_.upgrade.UpgradeBlocks[static_cast<std::size_t>(k)];
      if (!WriteBlock(BytesToHex(rec.data(), rec.size()))) return UpgradeOutcome::LineLost;
      if (ctx_.ending) return UpgradeOutcome::Ending;  // the block went whole
      answer = Echo(kBlockHexChars);

      int attempts = 0;
      bool done = false;
      while (!done) {
        if (Has(answer, kSendIt)) {
          ctx_.serial->DiscardInput();
          resends = timeouts = 0;
          again = false;
          done = true;
        } else if (Has(answer, kResend)) {
          ++resends;
          again = true;
          ctx_.serial->DiscardInput();
          done = true;
          if (resends > kResendsBeforeAsk) {
            const int choice = ctx_.dialogs->MessageBox(LanguageString(1052), kAppTitle,
                                                        kMbRetryCancel | kMbIconError);
            if (choice != kIdRetry) return UpgradeOutcome::Refused;
            // Retry sends the rejected block again: going on with the next
            // one would leave a hole in the firmware.
            resends = 0;
          } else {
            ctx_.pump->Sleep(kResendPauseMs);
          }
        } else if (Has(answer, kEndeOk)) {
          ShowProgress(k, separator);
          return Completed(answer);
        } else if (MoreAnswer(answer)) {
          // examined again with what came
        } else {
          answer.clear();
          if (timeouts < kTimeoutsPerBlock) {
            ++timeouts;
            again = true;
            ctx_.serial->DiscardInput();
            done = true;
          }
        }
        if (!done && ++attempts > kBlockAttempts) {
          Box(LanguageString(1054) + " " + std::to_string(k), kMbIconError);
          return UpgradeOutcome::NoAnswer;
        }
      }
      ShowProgress(k, separator);
      ctx_.pump->ProcessEvents();
    }
    // Every block went and the UPS never said it has the image: it is not
    // known to be complete, so the user hears of it.
    Box(LanguageString(kMsgUpgradeNotConfirmed), kMbIconError);
    return UpgradeOutcome::NotConfirmed;
  }

  // After "endeok" the UPS sends a 110-byte text on how the image came out.
  // Bytes of it that came with the "endeok" answer are kept (a UPS that
  // sends it without a pause would otherwise lose its start), the line end
  // of "endeok" is dropped, and the rest is awaited.
  UpgradeOutcome Completed(const std::string& answer) {
    std::string text = answer.substr(answer.find(kEndeOk) + kEndeOk.size());
    const std::int64_t start = ctx_.pump->NowMs();
    for (;;) {
      text += ReadReplyText(ctx_);
      const auto first = text.find_first_not_of("\r\n");
      text.erase(0, first == std::string::npos ? text.size() : first);
      if (static_cast<std::int32_t>(text.size()) >= kCompletionTextBytes) break;
      if (ctx_.pump->NowMs() - start >= kAnswerLimitMs || ctx_.ending) break;
      ctx_.pump->ProcessEvents();
      ctx_.pump->Sleep(kReplyPassMs);
    }
    if (static_cast<std::int32_t>(text.size()) > kCompletionTextBytes)
      text.resize(kCompletionTextBytes);
    ctx_.serial->DiscardInput();
    const auto last = text.find_last_not_of(" \r\n");
    text.erase(last == std::string::npos ? 0 : last + 1);
    Box(LanguageString(1053) + "\r" + text, kMbIconInformation);
    return UpgradeOutcome::Completed;
  }

  // "@nwst#" starts the UPS on its (new) firmware; a cancel or failure
  // sends it too, so a UPS with an intact old firmware leaves its boot
  // loader. The main window is then rebuilt for what the UPS runs now.
  // When the program is ending, the window's unload has left the port to
  // the upgrade: the command goes out at once and the port is closed here.
  void Closing() {
    SetPointer(ctx_, kPointerDefault);
    if (ctx_.ending) {
      WriteRestartWhileEnding();
      // Only the port: the tray and the status bar are already gone.
      ctx_.serial->Close();
      return;
    }
    ctx_.pump->Sleep(kClosingPauseMs);
    if (SendCommandText(ctx_, "@nwst#", false, false)) {
      (void)WaitForReply(ctx_, SameLengthReply, kAnswerLimitMs);
    }
    ctx_.pump->Sleep(kClosingPauseMs);
  }

  // A block goes out whole, also when the program begins to end while it is
  // being written (a cut block would leave the UPS waiting inside it).
  // Events run between the characters so the cancel button stays usable.
  // false when the port is closed.
  bool WriteBlock(const std::string& hex) {
    SerialLink& link = *ctx_.serial;
    if (!link.IsOpen()) return false;
    link.DiscardInput();
    link.DiscardOutput();
    ctx_.link.lastSentLength = static_cast<std::int32_t>(hex.size());
    for (char c : hex) {
      if (!ctx_.ending) ctx_.pump->ProcessEvents();
      if (!link.IsOpen()) return false;
      link.Write(std::string_view(&c, 1));
    }
    Drain();
    return link.IsOpen();
  }

  // "@nwst#" with its character pause, without letting events run: the
  // program is ending and nothing else is to start now.
  void WriteRestartWhileEnding() {
    SerialLink& link = *ctx_.serial;
    if (!link.IsOpen()) return;
    for (char c : std::string_view("@nwst#")) {
      link.Write(std::string_view(&c, 1));
      ctx_.pump->Sleep(kCharacterPauseMs);
    }
    link.Write("\r");
    Drain();
  }

  // Until the transmit buffer is empty, bounded: a line that does not take
  // its bytes must not hold the program (or its end) forever. Events run
  // here also while the program ends: the line's own progress may come as
  // one, and every handler stands back once it sees the end.
  void Drain() {
    const std::int64_t start = ctx_.pump->NowMs();
    while (ctx_.serial->OutputCount() > 0 && ctx_.pump->NowMs() - start < kDrainLimitMs) {
      ctx_.pump->ProcessEvents();
      ctx_.pump->Sleep(1);
    }
    ctx_.pump->ProcessEvents();
  }

  // A send refused: the program is ending, or the port has gone.
  UpgradeOutcome Stopped() const {
    return ctx_.ending ? UpgradeOutcome::Ending : UpgradeOutcome::LineLost;
  }

  // The next part of an answer: waits up to 1200 ms for 8 more bytes, or
  // for fewer that complete one of the UPS's words together with what came
  // before, and adds them to `answer`. The UPS may send its verdict right
  // behind the echo; a read that ends inside "sendit" must not make the
  // rest look like silence (the block would go again after a time-out, or
  // the start request count as refused). false when neither came.
  bool MoreAnswer(std::string& answer) {
    const std::int64_t start = ctx_.pump->NowMs();
    std::string fresh;
    for (;;) {
      fresh += ReadReplyText(ctx_);
      const std::string joined = answer + fresh;
      if (fresh.size() >= static_cast<std::size_t>(ReplyBytes(ctx_.link, EightByteReply)) ||
          Has(joined, kSendIt) || Has(joined, kResend) || Has(joined, kEndeOk)) {
        answer = joined;
        return true;
      }
      if (ctx_.pump->NowMs() - start >= kAnswerLimitMs || ctx_.ending) return false;
      ctx_.pump->ProcessEvents();
      ctx_.pump->Sleep(kTransferPassMs);
    }
  }

  // The echo of a block: as the reply wait of the commands, but looked at
  // every millisecond. 2048 blocks each wait for an echo and a verdict, and
  // the half pass that a 5 ms pass loses on average twice per block adds
  // up to seconds over a transfer of minutes.
  std::string Echo(int bytes) {
    const std::int64_t start = ctx_.pump->NowMs();
    std::int64_t elapsed = 0;
    while (ctx_.serial->InputCount() < bytes && elapsed < kAnswerLimitMs && !ctx_.ending) {
      ctx_.pump->ProcessEvents();
      ctx_.pump->Sleep(kTransferPassMs);
      elapsed = ctx_.pump->NowMs() - start;
    }
    const bool complete = ctx_.serial->InputCount() >= bytes && elapsed < kAnswerLimitMs;
    return complete ? ReadReplyText(ctx_) : std::string();
  }

  std::string Answer(std::int32_t kind) {
    return WaitForReply(ctx_, kind, kAnswerLimitMs) ? ReadReplyText(ctx_) : std::string();
  }

  void ShowProgress(int k, const std::string& separator) {
    // A cancel pressed during the block has put the bar back to 0; the
    // block that finishes after it does not move it again.
    if (ctx_.upgrade.upgradeCancel) return;
    (void)main_.ProgressBar.SetValue(k);
    main_.labProzent.SetCaption(FormatPercent(k, main_.ProgressBar.Max(), separator));
  }

  void Box(const std::string& text, int icon) {
    if (ctx_.ending) {
      // No window to own a box any more; the reason still goes on record.
      std::cerr << "mainsguard: firmware upgrade: " << text << "\n";
      return;
    }
    ctx_.dialogs->MessageBox(text, kAppTitle, kMbOk | icon);
  }

  FirmwareContext& ctx_;
  FirmwareControls& main_;  // the main window's upgrade controls
  int block_ = 0;  // the block sent last (or to be sent again)
};

}  // namespace

UpgradeOutcome RunUpgradeProtocol(FirmwareContext& ctx) {
  if (RequireService(ctx.firmwareTab, "firmwareTab") == nullptr ||
      RequireService(ctx.status, "status") == nullptr || RequireService(ctx.pump, "pump") == nullptr ||
      RequireService(ctx.serial, "serial") == nullptr ||
      RequireService(ctx.dialogs, "dialogs") == nullptr) {
    return UpgradeOutcome::NotConnected;
  }
  if (ctx.upgrade.UpgradeBlocks.size() != static_cast<std::size_t>(kBlockCount))
    return UpgradeOutcome::NotConnected;  // no image read: nothing to send
  UpgradeOutcome outcome;
  int lastBlock = 0;
  {
    // The upgrade's own connection is part of it: a cancel pressed while it
    // connects counts (the flag is cleared before, not after it), and line
    // events leave the port to it.
    LineOwnership owner(ctx.link);
    ctx.upgrade.upgradeCancel = false;
    if (!ConnectUps(ctx, true)) return UpgradeOutcome::NotConnected;
    UpgradeRun run(ctx);
    outcome = run.Run();
    lastBlock = run.Block();
  }
  if (ctx.ending) {
    std::cerr << "mainsguard: firmware upgrade stopped at block " << lastBlock
              << ": the program is ending\n";
  } else if (outcome != UpgradeOutcome::LineLost) {
    if (UpgradeEvents* events = RequireService(ctx.upgradeEvents, "upgradeEvents")) events->RefreshMainForm();
  }
  return outcome;
}

std::string FormatPercent(int value, int max, const std::string& separator) {
  if (max <= 0) return "0" + separator + "0";
  // Tenths of a per cent, rounded half up (value and max are not negative).
  const long long tenths = (2LL * 1000 * value + max) / (2LL * max);
  return std::to_string(tenths / 10) + separator + std::to_string(tenths % 10);
}

std::string UserDecimalSeparator() {
  // The C++ library's user locale follows LC_ALL, LC_NUMERIC and LANG as a
  // desktop session sets them, the same environment the window's own number
  // formatting reads. The wide facet gives separators beyond ASCII too.
  wchar_t c = L'.';
  try {
    c = std::use_facet<std::numpunct<wchar_t>>(std::locale("")).decimal_point();
  } catch (const std::exception&) {
    return ".";  // the environment names a locale this system does not have
  }
  const auto u = static_cast<std::uint32_t>(c);
  std::string s;
  if (u == 0 || u > 0x10FFFF) return ".";
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (u >> 18));
    s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

}  // namespace mg
