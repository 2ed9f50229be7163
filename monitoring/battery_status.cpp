/*
 * Queries the UPS for its battery state and reset request, cuts fixed-width fields from the
 * replies, and passes the values to the store, the history, the messages and the reset button. The
 * poll timer and the reset button both end in the same two read functions, which share the last
 * seen values in ctx.monitor. The critical line check reads the stored numbers back once a query
 * returns kQueryEvaluated.
 */
#include "monitoring/battery_status.h"

#include <string>

#include "monitoring/message_windows.h"
#include "platform/pump.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/replies.h"
#include "protocol/status_report.h"
#include "protocol/version_gates.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr int kStatusCommunicating = 1106;
constexpr int kStatusReady = 1107;
constexpr int kMsgBatteryWeak = 708;
constexpr int kMsgCheckUps = 709;
constexpr int kMsgBatteryWorn = 710;
constexpr int kMsgBatteryFault = 711;
constexpr int kMsgChangeAge = 712;
constexpr int kMsgResetAsked = 713;

// Without a registry the value is dropped silently; the calling query still returns
// kQueryEvaluated.
void Store(MonitorContext& ctx, const char* name, std::int32_t value) {
  if (ctx.registry == nullptr) return;
  SaveRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, name, kRegSz,
                    StoreValue{std::to_string(value)});
}

std::string Joined(int first, int second) {
  return LanguageString(first) + " " + LanguageString(second);
}

// Strips spaces at both ends only: " STAT = 00 " becomes "STAT = 00". A blank reply must return
// early, because substr would throw on npos.
std::string TrimmedReply(MonitorContext& ctx) {
  const std::string r = ReadReplyText(ctx);
  const std::size_t b = r.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return r.substr(b, r.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::int32_t ReadBatteryStatus(MonitorContext& ctx, bool showMessages) {
  if (!FirmwareVersionAtLeast(ctx.link, "02.00")) return kQueryGateClosed;
  SetStatus(ctx, kStatusCommunicating);
  std::int32_t result = kQueryUnanswered;
  if (SendUpsCommand(ctx, kCmdBatteryStatus, false)) {
    const std::string r = TrimmedReply(ctx);
    const std::int32_t stat = ReplyField(r, "STAT", kStatFieldWidth);
    const int first = stat == 1 ? kMsgBatteryWeak : stat == 2 ? kMsgBatteryWorn : kMsgBatteryFault;
    // The history keeps a fault when it appears, not at each poll.
    if (stat != 0 && stat != ctx.monitor.batteryStatSeen)
      RecordHistory(ctx, "battery-status", Joined(first, kMsgCheckUps));
    // Kept for 0 as well, so a fault that clears and comes back is recorded again: after a 0,
    // readings of 1, 1, 0, 1 make two rows.
    ctx.monitor.batteryStatSeen = stat;
    if (stat != 0 && showMessages) MultibleMessageForm(ctx, Joined(first, kMsgCheckUps), NoticeKind::kBattery);
    const std::int32_t cmin = ReplyField(r, "CMIN", kCurrentFieldWidth);
    const std::int32_t cmax = ReplyField(r, "CMAX", kCurrentFieldWidth);
    Store(ctx, "upsBatterySTAT", stat);
    Store(ctx, "upsBatteryCMIN", cmin);
    Store(ctx, "upsBatteryCMAX", cmax);
    result = kQueryEvaluated;
  }
  SetStatus(ctx, kStatusReady);
  return result;
}

std::int32_t ReadResetBatteryStatus(MonitorContext& ctx, bool showMessages) {
  if (!FirmwareVersionAtLeast(ctx.link, "02.07")) return kQueryGateClosed;
  SetStatus(ctx, kStatusCommunicating);
  std::int32_t result = kQueryUnanswered;
  if (SendUpsCommand(ctx, kCmdExtendedRead, false)) {
    const std::int32_t rbs = ReplyField(TrimmedReply(ctx), "RBS", kParameterFieldWidth);
    const std::string note = rbs == 2 ? Joined(kMsgChangeAge, kMsgCheckUps) : LanguageString(kMsgResetAsked);
    if (rbs != 0 && rbs != ctx.monitor.resetBatterySeen) RecordHistory(ctx, "battery-status", note);
    ctx.monitor.resetBatterySeen = rbs;
    if (rbs != 0) {
      // Independent of showMessages, so the silent read of the critical line check reveals the
      // button too.
      if (ctx.monitoringControls) ctx.monitoringControls->cmdResetBatteryStatus.SetVisible(true);
      if (showMessages) {
        MultibleMessageForm(ctx, note, NoticeKind::kBattery);
      }
    } else if (ctx.monitoringControls) {
      ctx.monitoringControls->cmdResetBatteryStatus.SetVisible(false);
    }
    Store(ctx, "upsResetBatteryStatus", rbs);
    result = kQueryEvaluated;
  }
  SetStatus(ctx, kStatusReady);
  return result;
}

void ResetBatteryStatus(MonitorContext& ctx) {
  if (!FirmwareVersionAtLeast(ctx.link, "02.07")) return;
  SetStatus(ctx, kStatusCommunicating);
  if (SendUpsCommand(ctx, kCmdRBS, false)) {
    if (ctx.pump) ctx.pump->Sleep(1000);
    ReadResetBatteryStatus(ctx, true);
  }
  // Needed for the unanswered case; after a re-read the text is already set.
  SetStatus(ctx, kStatusReady);
}

void cmdResetBatteryStatus_Click(MonitorContext& ctx) {
  // Events run while the queries wait, so an enabled button could start a second reset inside the
  // first.
  if (ctx.monitoringControls) ctx.monitoringControls->cmdResetBatteryStatus.SetEnabled(false);
  ResetBatteryStatus(ctx);
  if (ctx.monitoringControls) ctx.monitoringControls->cmdResetBatteryStatus.SetEnabled(true);
}

void timGetBatteryChargeRequest_Timer(MonitorContext& ctx) {
  if (ctx.monitoringControls == nullptr) return;
  std::int32_t& ticks = ctx.monitor.batteryPollTicks;
  if (!ctx.settings.upsMonitoring) {
    // Monitoring switched on again starts a full count.
    ticks = 0;
    return;
  }
  if (++ticks < kBatteryPollThreshold) return;
  // Cleared before the queries, which let events run: a tick arriving meanwhile counts from zero
  // instead of starting a nested poll.
  ticks = 0;
  SerialLink* link = ctx.serial;
  // The count is already zero here, so a low line puts the poll off by another 640 ticks rather
  // than one.
  if (link == nullptr || !link->CtsHigh() || !link->CdHigh()) return;
  // The next tick makes this 641, which passes the threshold test. A closed firmware gate does not
  // cause such a retry.
  if (ReadBatteryStatus(ctx, true) == kQueryUnanswered) ticks = kBatteryPollThreshold;
  // The program may have begun to end while the first query waited.
  if (ctx.ending) return;
  if (ReadResetBatteryStatus(ctx, true) == kQueryUnanswered) ticks = kBatteryPollThreshold;
}

}  // namespace mg
