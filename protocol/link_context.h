#pragma once
// What the link to the UPS works with: the services an exchange uses, the
// control groups it shows its steps in, the link's own record, and what the
// connection asks of the layers above it (ConnectionEvents). Every function
// of this folder takes a LinkContext; the layers above extend it
// (ConfigurationContext, FirmwareContext) and the shell's AppContext
// composes them all, so a caller that holds an AppContext passes it as it is.
//
// Threading: UI thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/link_state.h"

namespace mg {

// The caption of the program's message boxes.
inline constexpr std::string_view kAppTitle = "mainsguard";

class Pump;
class SerialLink;
class Dialogs;
class StatusReporter;
class ExchangeObserver;
class EventHistory;
struct StatusBarControls;
struct PortControls;
struct FirmwareInfoControls;
struct WindowButtons;

// What a connection needs from above the link once it has made contact:
// the battery queries of the first connection, the tray icon's state and
// whether the tray monitoring is on. The session implements it.
class ConnectionEvents {
 public:
  // The battery status queries of the first connection (messages on).
  virtual std::int32_t ReadBatteryStatus(bool showMessages) = 0;
  virtual std::int32_t ReadResetBatteryStatus(bool showMessages) = 0;
  // The tray icon's picture and its tooltip's language string; nothing
  // while there is no tray window.
  virtual void ShowTrayState(int icon, int tipId) = 0;
  // The tray monitoring is on (the connected icon then says so).
  virtual bool UpsMonitoringOn() const = 0;

 protected:
  ~ConnectionEvents() = default;
};

struct LinkContext {
  Pump* pump = nullptr;
  SerialLink* serial = nullptr;          // the one port of the program (frmMain's)
  Dialogs* dialogs = nullptr;            // message boxes
  // Told of each complete UPS reply (protocol/commands.h); may be nullptr.
  ExchangeObserver* exchanges = nullptr;
  // The event history in the machine's store (platform/history.h); may be
  // nullptr where no store is open.
  EventHistory* history = nullptr;
  // The main window's parts an exchange works with (SetMainWindow sets
  // them with the window; all nullptr without one).
  StatusReporter* status = nullptr;      // status panels and mouse pointer
  StatusBarControls* statusBar = nullptr;
  PortControls* ports = nullptr;
  FirmwareInfoControls* firmwareInfo = nullptr;
  WindowButtons* buttons = nullptr;
  // Implemented above the link; a connection that needs it while it is
  // missing reports missing wiring.
  ConnectionEvents* connectionEvents = nullptr;

  // Set by ExitApplication: the program is ending. Every long exchange or
  // loop (configuration read and write, upgrade, countdowns) checks it
  // after each step and stops instead of talking to a port that is closing.
  bool ending = false;

  LinkState link;
};

// Missing wiring: a service or hook that the code needs and nobody
// installed. A Session refuses, at its construction, a platform that lacks
// a required service and checks that every hook is installed, so this can
// only meet a context wired by hand: the process aborts naming what is
// missing, in every build type.
[[noreturn]] void ReportMissingWiring(const char* name);

// Adds one event (a name of kHistoryEventNames) to ctx.history, when there
// is one, at the pump's wall-clock time. A failed append is one line on
// standard error and changes nothing else: the caller goes on.
void RecordHistory(LinkContext& ctx, std::string_view event, std::string detail);

template <class T>
T* RequireService(T* service, const char* name) {
  if (service == nullptr) ReportMissingWiring(name);
  return service;
}

}  // namespace mg
