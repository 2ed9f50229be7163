#include "net/nut_service.h"

#include <algorithm>

#include "platform/pump.h"
#include "shell/app_context.h"

namespace mg::nut {

namespace {
// How often the wait looks at the logins: often enough that the shutdown
// goes on within a tenth of a second of the last logout.
constexpr int kWaitStepMs = 100;
}  // namespace

Service::Service(ServiceOptions options)
    : engine_(std::move(options.engine), status_),
      server_(engine_, std::move(options.server)),
      hostSyncMs_(options.hostSyncMs) {}

bool AnnounceShutdownAndWait(AppContext& ctx, Engine& engine, int timeoutMs) {
  engine.SetForcedShutdown();
  Pump* pump = RequireService(ctx.pump, "pump");
  if (!pump) return engine.NumLogins() == 0;
  const std::int64_t end = pump->NowMs() + std::max(0, timeoutMs);
  while (engine.NumLogins() > 0) {
    if (ctx.ending || pump->NowMs() >= end) return false;
    pump->ProcessEvents();
    pump->Sleep(static_cast<int>(std::min<std::int64_t>(kWaitStepMs, end - pump->NowMs())));
  }
  return true;
}

void AttachNutServer(AppContext& ctx, Service& service) {
  ctx.hooks.announceShutdownToSecondaries = [&ctx, &service] {
    AnnounceShutdownAndWait(ctx, service.GetEngine(), service.HostSyncMs());
  };
}

}  // namespace mg::nut
