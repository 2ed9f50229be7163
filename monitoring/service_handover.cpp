/*
 * Stops the monitoring service for the window and starts it again afterwards. ServiceHandover
 * picks the half by mode, and the two halves are linked only by ctx.monitor.serviceWasRunning:
 * StopHalf records there that it met a service to take over from, and StartHalf does nothing
 * without it. Both reach the service manager through the Service wrappers, which look up the unit
 * name on each call. The pump is checked once on entry, and the waits below rely on that.
 */
#include "monitoring/service_handover.h"

#include "monitoring/monitor_context.h"
#include "platform/controls.h"
#include "platform/pump.h"
#include "platform/services.h"
#include "platform/system.h"
#include "protocol/connection.h"
#include "protocol/status_report.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr std::int32_t kStringStopping = 1109;
constexpr std::int32_t kStringStopped = 1110;
constexpr std::int32_t kStringStarting = 1111;
constexpr std::int32_t kStringStarted = 1112;
constexpr std::int32_t kStringStopRefused = 2500;
constexpr std::int32_t kStringStartRefused = 2501;

void ProcessEvents(MonitorContext& ctx) {
  if (Pump* pump = RequireService(ctx.pump, "pump")) pump->ProcessEvents();
}

// Polls every kServiceStopPollMs, at most kServiceStopPolls times, until
// the service has stopped or the program is ending.
void WaitForStopped(MonitorContext& ctx, const std::string& machine) {
  // The sleep comes first, so even a service that stops at once costs one 500 ms pause; the full
  // run sleeps 20 x 500 ms = 10 s. Events run after each query and may set ctx.ending, which ends
  // the loop before the next sleep.
  for (int i = 0; i < kServiceStopPolls && !ctx.ending; ++i) {
    ctx.pump->Sleep(kServiceStopPollMs);
    const std::string state = ServiceStatus(ctx, machine, kUpsServiceName);
    ProcessEvents(ctx);
    if (state == kServiceStopped) return;
  }
}

void StopHalf(MonitorContext& ctx) {
  ProcessEvents(ctx);
  // Without a system service the type is nullopt, which also differs from 1, so this returns
  // before the pointer or the flag is touched.
  if (GetPlatformType(ctx) != 1) return;
  SetPointer(ctx, kPointerHourglass);
  ProcessEvents(ctx);
  // Cleared before the query, so that a service found stopped or absent is not started when the
  // window closes.
  ctx.monitor.serviceWasRunning = false;
  const std::string machine = GetLocalComputerName(ctx);
  const std::string state = ServiceStatus(ctx, machine, kUpsServiceName);
  if (state == kServiceRunning || state == kServiceStartPending || state == kServicePaused) {
    ProcessEvents(ctx);
    // Set before the request goes out: events run during the stop and the polls, and a close
    // handled there must already find that the service is to be started again.
    ctx.monitor.serviceWasRunning = true;
    SetStatus(ctx, kStringStopping);
    ProcessEvents(ctx);
    const std::string refused = ServiceStop(ctx, machine, kUpsServiceName);
    ProcessEvents(ctx);
    if (!refused.empty()) {
      // The service keeps the port; polling would only wait for nothing.
      SetStatusText(ctx, LanguageString(kStringStopRefused) + " " + refused);
    } else {
      WaitForStopped(ctx, machine);
      SetStatus(ctx, kStringStopped);
    }
  } else if (state == kServiceStopPending) {
    ctx.monitor.serviceWasRunning = true;
    SetStatus(ctx, kStringStopping);
    // A stop already under way: the same bound as after our own request.
    WaitForStopped(ctx, machine);
    SetStatus(ctx, kStringStopped);
  }
  SetPointer(ctx, kPointerDefault);
}

void StartHalf(MonitorContext& ctx) {
  if (!ctx.monitor.serviceWasRunning) return;
  SetPointer(ctx, kPointerHourglass);
  // The port has to be let go before the start request, since the service needs it for itself.
  DisconnectUps(ctx);
  SetStatus(ctx, kStringStarting);
  const std::string machine = GetLocalComputerName(ctx);
  const std::string refused = ServiceStart(ctx, machine, kUpsServiceName);
  if (!refused.empty()) {
    SetStatusText(ctx, LanguageString(kStringStartRefused) + " " + refused);
  } else {
    // Bounded by the clock; a short pause between queries lets the clock
    // move (and spares the manager a query storm).
    Pump& pump = *ctx.pump;
    // The deadline is 10000 ms from now. The state is queried before the clock is tested, so a
    // service already running is accepted without a pause.
    const std::int64_t end = pump.NowMs() + kServiceStartWaitMs;
    while (ServiceStatus(ctx, machine, kUpsServiceName) != kServiceRunning && pump.NowMs() < end) {
      ProcessEvents(ctx);
      pump.Sleep(kServiceStartPollMs);
    }
    SetStatus(ctx, kStringStarted);
  }
  SetPointer(ctx, kPointerDefault);
  // Reached after a refused start too, so a second call with mode 1 does nothing.
  ctx.monitor.serviceWasRunning = false;
}

}  // namespace

std::string GetLocalComputerName(MonitorContext& ctx) {
  if (!ctx.system) return {};
  std::string name = ctx.system->ComputerName();
  // Cuts the name after 15 bytes; a shorter one is left as it is.
  if (name.size() > 15) name.resize(15);
  return name;
}

std::optional<int> GetPlatformType(MonitorContext& ctx) {
  if (!ctx.system) return std::nullopt;
  return ctx.system->PlatformType();
}

std::string ServiceUnitName(MonitorContext& ctx, std::string_view service) {
  if (service != kUpsServiceName) return std::string(service);
  if (ctx.registry != nullptr) {
    const std::string unit =
        ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, kServiceUnitValue);
    // An absent value and an empty one both fall through to the default unit.
    if (unit != kNotFound && !unit.empty()) return unit;
  }
  return std::string(kDefaultServiceUnit);
}

std::string ServiceStatus(MonitorContext& ctx, std::string_view machine, std::string_view service) {
  ServiceManager* manager = RequireService(ctx.services, "services");
  // An empty state matches none of those StopHalf acts on, so without a manager the stop half
  // leaves everything alone.
  if (manager == nullptr) return {};
  return manager->Status(machine, ServiceUnitName(ctx, service));
}

std::string ServiceStart(MonitorContext& ctx, std::string_view machine, std::string_view service) {
  ServiceManager* manager = RequireService(ctx.services, "services");
  // An empty result means the request was taken, so a missing manager has to answer with some
  // text; StartHalf then shows a refusal instead of polling for up to 10 s.
  if (manager == nullptr) return "no service manager";
  return manager->Start(machine, ServiceUnitName(ctx, service));
}

std::string ServiceStop(MonitorContext& ctx, std::string_view machine, std::string_view service) {
  ServiceManager* manager = RequireService(ctx.services, "services");
  if (manager == nullptr) return "no service manager";
  return manager->Stop(machine, ServiceUnitName(ctx, service));
}

void ServiceHandover(MonitorContext& ctx, std::int32_t mode) {
  if (RequireService(ctx.pump, "pump") == nullptr) return;
  if (mode == 0) {
    StopHalf(ctx);
  } else if (mode == 1) {
    StartHalf(ctx);
  }
}

}  // namespace mg
