#pragma once
// The monitor's NUT network server: whether it runs, where it listens and
// how, from the command line or the settings store, and its start beside
// the monitoring.
//
// Settings (the configuration key; read only when --nut-listen is absent,
// except that the name, the client limit and the host-sync time also apply
// with it):
//
//   value            type       meaning                              default
//   "nut.Enabled"    REG_DWORD  1: serve                             off
//   "nut.Listen"     REG_SZ     addresses, blank- or comma-separated empty: loopback
//   "nut.UpsName"    REG_SZ     the UPS name clients ask for         "mainsguard"
//   "nut.MaxClients" REG_DWORD  connections at most                  64
//   "nut.HostSyncMs" REG_DWORD  the primary's wait for secondaries   15000
//
// Users come from "nut-users.conf" in the machine root (net/nut_users.h).

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ctl/ctl_options.h"
#include "net/metrics.h"
#include "net/nut_service.h"

namespace mg {
struct AppContext;
}

namespace mg::ctl {

class CtlRig;

inline constexpr const char* kNutEnabledValue = "nut.Enabled";
inline constexpr const char* kNutListenValue = "nut.Listen";
inline constexpr const char* kNutUpsNameValue = "nut.UpsName";
inline constexpr const char* kNutMaxClientsValue = "nut.MaxClients";
inline constexpr const char* kNutHostSyncValue = "nut.HostSyncMs";

inline constexpr const char* kMetricsEnabledValue = "metrics.Enabled";
inline constexpr const char* kMetricsListenValue = "metrics.Listen";

// A server the monitor runs beside the monitoring when its option is given,
// or else when its stored settings say so.
struct ListenOption {
  const char* option;        // the monitor's argument
  int defaultPort;           // of an address without one
  const char* enabledValue;  // REG_DWORD 1: serve
  const char* listenValue;   // REG_SZ addresses, blank- or comma-separated
  bool ipv6Loopback;         // no address: ::1 as well as 127.0.0.1
};
inline constexpr ListenOption kNutListen{"--nut-listen", nut::kDefaultPort, kNutEnabledValue, kNutListenValue,
                                         true};
inline constexpr ListenOption kMetricsListen{"--metrics-listen", metrics::kDefaultPort, kMetricsEnabledValue,
                                             kMetricsListenValue, false};

// The monitor's own arguments: "--nut-listen" and "--metrics-listen", each
// alone, or followed by an address that does not start with '-', or as
// "--OPTION=ADDRESS", each any number of times. false with a one-line error
// for anything else or an address of the wrong form.
bool ParseMonitorArgs(const std::vector<std::string>& args, CtlOptions& o, std::string& error);

// The addresses a server listens on, each once as HOST:PORT (an IPv6 host
// in brackets), with the port it actually bound (`ports`, one per address
// in order: a port 0 asked the system for one). No `listen`: the loopback
// address, or pair; a host without IPv6 bound only the first of it.
std::string ListenedAddresses(const ListenOption& option, const std::vector<std::string>& listen,
                              const std::vector<int>& ports);
inline std::string ListenedAddresses(const std::vector<std::string>& listen, const std::vector<int>& ports) {
  return ListenedAddresses(kNutListen, listen, ports);
}

// Whether a server runs, and where: the option's addresses when it was
// given (`given`, `addresses`), else the stored settings, whose bad
// addresses are left out with a note each.
struct ListenPlan {
  bool serve = false;
  std::vector<std::string> listen;
};
ListenPlan PlanListening(AppContext& ctx, const ListenOption& option, bool given,
                         const std::vector<std::string>& addresses, std::vector<std::string>& notes);

// What the server is to do, decided from the options and the store.
struct NutPlan {
  bool serve = false;
  nut::ServiceOptions options;
  std::vector<std::string> notes;  // settings that were refused, with the default taken
};
NutPlan PlanNutServer(CtlRig& rig, const CtlOptions& o);

// The running server, tied to the rig's context: while it lives, every line
// event and connection change reaches its status at once, and the shutdown
// sequence sets FSD and waits for the secondaries (with a log line for each
// outcome). The destructor unhooks it from the context, then stops it.
class NutMonitorServer {
 public:
  NutMonitorServer(CtlRig& rig, nut::ServiceOptions options, std::ostream& err);
  ~NutMonitorServer();
  NutMonitorServer(const NutMonitorServer&) = delete;
  NutMonitorServer& operator=(const NutMonitorServer&) = delete;

  // Listens and hooks in. false (error set) when an address cannot be
  // bound: nothing listens, nothing is hooked in.
  bool Start(std::string& error);
  nut::Service& Service() { return service_; }

 private:
  CtlRig& rig_;
  std::ostream& err_;
  nut::Service service_;
  std::function<void()> detachFeed_;
  bool started_ = false;
};

// The monitor's start of the server: nothing when it is off; otherwise the
// users file is read (a missing, unsafe or broken file leaves reading open
// and nobody able to log in, with a warning), the server started and its
// addresses logged. A server that cannot listen is an error line and the
// monitoring runs on without it: this host's own protection comes first.
std::unique_ptr<NutMonitorServer> StartNutServer(CtlRig& rig, const CtlOptions& o, std::ostream& err);

}  // namespace mg::ctl
