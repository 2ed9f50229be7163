#include "monitoring/critical_edge.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <string>

#include "platform/pump.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"

namespace mg {

namespace {

constexpr std::int64_t kTickMs = 1000;

// A stored edge older than the alarm time by more than this is not taken
// (see PlausibleStoredEdge).
constexpr std::int64_t kStaleAfterAlarmMs = 60LL * 60 * 1000;

std::int64_t NowMs(MonitorContext& ctx) { return ctx.pump ? ctx.pump->NowMs() : 0; }
std::int64_t WallMs(MonitorContext& ctx) { return ctx.pump ? ctx.pump->WallClockMs() : 0; }

// The configured countdown in ms: CriticalAlarmTime minutes, 0 -> 1000 ms.
// Worked out in 64 bits: a stored time beyond the counter's range (only a
// damaged or hand-edited store has one) is held to that range where the
// countdown is loaded.
std::int64_t AlarmMs(const MonitorSettingsRecord& settings) {
  return settings.CriticalAlarmTime == 0 ? 1000
                                         : std::int64_t{settings.CriticalAlarmTime} * 60 * 1000;
}

std::string StoredText(MonitorContext& ctx) {
  if (ctx.registry == nullptr) return {};
  std::string text =
      ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, kCriticalSinceValue);
  return text == kNotFound ? std::string() : text;
}

void Store(MonitorContext& ctx, const std::string& text) {
  RegistryBackend* store = ctx.registry;
  if (store == nullptr) return;
  if (store->BeginBatch() != kRegOk) return;
  SaveRegistryValue(*store, kHkeyLocalMachine, kConfigurationKey, kCriticalSinceValue, kRegSz,
                    StoreValue{text});
  if (store->CommitBatch() != kRegOk) store->RollbackBatch();
}

// The stored edge, when it can be the start of the critical state this
// process finds. The calendar clock is the only one that means anything
// across a restart, and it can be set while CD is low, so two cases are
// not taken:
//  - an edge in the future: the clock was set back since it was stored (or
//    the value is damaged); how far back is unknown;
//  - an edge older than the alarm time by more than an hour: a monitor
//    restarted after a failure comes back within seconds, and even one that
//    fails again and again finds the edge at most a little older than the
//    alarm time (and then acts at once). Older than that, the clock was set
//    forward (a machine without a clock battery that takes its time from the
//    network after start), or the value is left from a critical state whose
//    end no monitor saw.
// Not taking one only ever delays the shutdown: the countdown then starts
// from what this process saw, never earlier than the configured time after
// a moment it knows CD was low.
std::optional<std::int64_t> PlausibleStoredEdge(MonitorContext& ctx) {
  const std::string text = StoredText(ctx);
  std::int64_t wall = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, wall);
  if (text.empty() || ec != std::errc() || ptr != end || wall <= 0) return std::nullopt;
  const std::int64_t age = WallMs(ctx) - wall;
  if (age < 0 || age > AlarmMs(ctx.settings.MonitorSettings) + kStaleAfterAlarmMs) {
    return std::nullopt;
  }
  return wall;
}

std::int64_t EdgeMs(MonitorContext& ctx) {
  CriticalEdge& edge = ctx.monitor.edge;
  if (edge.known) return edge.monoMs;
  const std::int64_t now = NowMs(ctx);
  const std::int64_t wallNow = WallMs(ctx);
  std::optional<std::int64_t> stored;
  if (!edge.storeRead) {
    edge.storeRead = true;
    stored = PlausibleStoredEdge(ctx);
  }
  std::int64_t wall;
  if (stored) {
    wall = *stored;
    edge.monoMs = now - (wallNow - wall);
  } else if (edge.noted) {
    wall = edge.notedWallMs;
    edge.monoMs = edge.notedMonoMs;
  } else {
    wall = wallNow;
    edge.monoMs = now;
  }
  edge.known = true;
  edge.noted = false;
  if (!stored) Store(ctx, std::to_string(wall));
  return edge.monoMs;
}

}  // namespace

void NoteCdFell(MonitorContext& ctx) {
  CriticalEdge& edge = ctx.monitor.edge;
  if (edge.known || edge.noted) return;
  edge.noted = true;
  edge.notedMonoMs = NowMs(ctx);
  edge.notedWallMs = WallMs(ctx);
}

void ArmCriticalAlarm(MonitorContext& ctx, MonitoringControls& w) {
  const std::int64_t alarmMs = AlarmMs(ctx.settings.MonitorSettings);
  const std::int64_t elapsed = std::max<std::int64_t>(0, NowMs(ctx) - EdgeMs(ctx));
  // The countdown as it would stand had the timer ticked every second since
  // the edge; the first tick comes when the next whole second since the
  // edge is full (the tick handler goes back to whole seconds). When the
  // tick that acts (C/1000 + 2 from the edge) is already past, a countdown
  // below zero acts on the first tick, at once.
  const std::int64_t acting = (alarmMs / kTickMs + 2) * kTickMs;
  const bool passed = elapsed >= acting;
  const std::int64_t countdown = passed ? -1 : alarmMs - elapsed / kTickMs * kTickMs;
  ctx.monitor.criticalAlarmCountdown =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(countdown, INT32_MIN, INT32_MAX));
  const int first = passed ? 1 : static_cast<int>(kTickMs - elapsed % kTickMs);
  // The moment it acts, for the notices and the status shown.
  ctx.monitor.outage.shutdownAtWallMs = WallMs(ctx) + (passed ? 0 : acting - elapsed);
  w.timCriticalAlarm.SetTimerEnabled(false);
  w.timCriticalAlarm.SetInterval(first);
  w.timCriticalAlarm.SetTimerEnabled(true);
}

void ForgetCriticalEdge(MonitorContext& ctx) {
  CriticalEdge& edge = ctx.monitor.edge;
  const bool storeRead = edge.storeRead;
  edge = {};
  edge.storeRead = storeRead;
  ClearStoredCriticalEdge(ctx);
}

void CriticalAlarmActed(MonitorState& state) {
  state.edge.known = false;
  state.edge.noted = false;
}

void ClearStoredCriticalEdge(MonitorContext& ctx) {
  if (!StoredText(ctx).empty()) Store(ctx, "");
}

}  // namespace mg
