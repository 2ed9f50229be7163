#pragma once
// The monitor's metrics endpoint (net/metrics.h), fed from what the monitor
// sees: the journal's changes and state (ctl/monitor_journal.h), each UPS
// exchange (AppContext::exchanges), and the last shutdown from the store.
//
// Settings (the configuration key; read only when --metrics-listen is
// absent):
//
//   value              type       meaning                              default
//   "metrics.Enabled"  REG_DWORD  1: serve                             off
//   "metrics.Listen"   REG_SZ     addresses, blank- or comma-separated empty: 127.0.0.1:9617
//
// Threading: everything here on the UI thread; the server answers on its
// own thread from the registry's copy.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/ctl_options.h"
#include "ctl/monitor_journal.h"
#include "net/metrics.h"
#include "protocol/commands.h"

namespace mg::ctl {

class CtlRig;

// The stored "ups_last_shutdown" ("DD.MM.YYYY HH:MM:SS Mode: N", local
// time) as Unix seconds; 0 for a value of another form.
std::int64_t LastShutdownSeconds(const std::string& stored);

class MonitorMetrics : public JournalEvents, public ExchangeObserver {
 public:
  MonitorMetrics(CtlRig& rig, const metrics::ServerOptions& options);
  // Unhooks from the context, then stops.
  ~MonitorMetrics() override;
  MonitorMetrics(const MonitorMetrics&) = delete;
  MonitorMetrics& operator=(const MonitorMetrics&) = delete;

  // Listens and hooks in. false (error set) when an address cannot be
  // bound: nothing listens, nothing is hooked in.
  bool Start(std::string& error);
  std::vector<int> Ports() const { return server_.Ports(); }
  const metrics::Registry& Values() const { return registry_; }

  void Count(std::string_view event) override;
  void Seen(bool connected, bool mainsFailed, bool critical, std::int64_t countdownMs) override;
  void ReplyComplete(std::int64_t ms) override { registry_.ObserveExchange(ms); }

 private:
  void ReadLastShutdown();

  CtlRig& rig_;
  metrics::Registry registry_;
  metrics::MetricsServer server_;
  bool started_ = false;
};

// The monitor's start of the endpoint: nothing when it is off; otherwise
// started and its addresses logged. One that cannot listen is an error line
// and the monitoring runs on without it.
std::unique_ptr<MonitorMetrics> StartMetricsServer(CtlRig& rig, const CtlOptions& o, std::ostream& err);

}  // namespace mg::ctl
