/*
 * Keeps the metrics registry up to date and serves it over the network. The journal's Count and
 * Seen, the UPS exchanges and the stored time of the last shutdown all end up in registry_, which
 * server_ reads. Start must succeed before the exchange hook is set, and the destructor clears the
 * hook before it stops the server. StartMetricsServer takes its decision from PlanListening and
 * returns null when nothing is served.
 */
#include "ctl/monitor_metrics.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "ctl/ctl_session.h"
#include "ctl/ctl_texts.h"
#include "ctl/headless.h"
#include "ctl/nut_listen.h"
#include "platform/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"

namespace mg::ctl {

namespace {

// The registry's clock. A steady clock keeps running evenly when the system time is set.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Six fields are enough and the character after them is optional: "17.12.2026 03:04:05" is
// accepted with or without " Mode: 2" behind it.
std::int64_t LastShutdownSeconds(const std::string& stored) {
  std::tm t{};
  char tail = 0;
  // The record's time is written with "%d.%m.%Y %H:%M:%S"; what follows it
  // (" Mode: N") is not needed here.
  if (std::sscanf(stored.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &t.tm_mday, &t.tm_mon, &t.tm_year, &t.tm_hour,
                  &t.tm_min, &t.tm_sec, &tail) < 6)
    return 0;
  if (t.tm_mday < 1 || t.tm_mday > 31 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_year < 1970 || t.tm_hour > 23 ||
      t.tm_min > 59 || t.tm_sec > 60)
    return 0;
  // struct tm counts months from 0 and years from 1900, so 12 and 2026 become 11 and 126.
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  // -1 makes mktime work out whether daylight saving applied on that date; a fixed 0 would put
  // summer times an hour off.
  t.tm_isdst = -1;
  const std::time_t at = std::mktime(&t);
  return at < 0 ? 0 : static_cast<std::int64_t>(at);
}

// server_ refers to registry_, so registry_ must stay declared before it: it is then built first
// and destroyed last.
MonitorMetrics::MonitorMetrics(CtlRig& rig, const metrics::ServerOptions& options)
    : rig_(rig), registry_(SteadyMs), server_(registry_, options) {}

MonitorMetrics::~MonitorMetrics() {
  // Only an object that set the hook may clear it; after a failed Start the context is left as it
  // was.
  if (started_) rig_.Context().exchanges = nullptr;
  server_.Stop();
}

bool MonitorMetrics::Start(std::string& error) {
  if (!server_.Start(error)) return false;
  started_ = true;
  rig_.Context().exchanges = this;
  ReadLastShutdown();
  return true;
}

void MonitorMetrics::Count(std::string_view event) {
  registry_.Count(event);
  // The shutdown sequence has recorded the time by the time it asks.
  if (event == "shutdown-requested") ReadLastShutdown();
}

void MonitorMetrics::Seen(bool connected, bool mainsFailed, bool critical, std::int64_t countdownMs) {
  // The registry takes "mains present", the inverse of the journal's flag.
  registry_.SetLines(connected, !mainsFailed, critical);
  registry_.SetCountdown(countdownMs);
}

void MonitorMetrics::ReadLastShutdown() {
  AppContext& ctx = rig_.Context();
  if (ctx.registry == nullptr) return;
  const std::string v =
      ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, "ups_last_shutdown");
  registry_.SetLastShutdown(v == kNotFound ? 0 : LastShutdownSeconds(v));
}

std::unique_ptr<MonitorMetrics> StartMetricsServer(CtlRig& rig, const CtlOptions& o, std::ostream& err) {
  std::vector<std::string> notes;
  const ListenPlan plan = PlanListening(rig.Context(), kMetricsListen, o.metricsListenGiven, o.metricsListen, notes);
  for (const std::string& note : notes) LogLine(err, "warning", note);
  if (!plan.serve) return nullptr;
  metrics::ServerOptions options;
  options.listen = plan.listen;
  auto server = std::make_unique<MonitorMetrics>(rig, options);
  std::string error;
  if (!server->Start(error)) {
    LogLine(err, "error", Tr(kTxtMetricsCannotListen, {error}));
    return nullptr;
  }
  LogLine(err, "info", Tr(kTxtServingMetrics, {ListenedAddresses(kMetricsListen, plan.listen, server->Ports())}));
  return server;
}

}  // namespace mg::ctl
