#pragma once
// What the line monitoring, its timers, the battery queries, the message
// windows, the shutdown sequence and the service hand-over work with: the
// settings' context (SettingsContext: the store, the monitoring settings
// record, the texts; the link below it), the system services they use, the
// main window's monitoring controls (MonitoringControls), the main window
// and the tray window as far as the monitoring drives them, the monitoring
// record (MonitorState), and what the monitoring asks of the layers above
// it (MonitorEvents). The shell's AppContext extends it.
//
// Threading: UI thread only.

#include <string>

#include "monitoring/monitor_state.h"
#include "settings/settings_context.h"

namespace mg {

class Form;
class Notifications;
class ShutdownBackend;
class Processes;
class ServiceManager;
class StateEvents;
struct MonitoringControls;

// The tray window as the monitoring drives it. The tray window implements
// it.
class MonitorTray {
 public:
  // Blocks (false) or frees the tray's input, with the main window's, while
  // a UPS that answers reports the critical state.
  virtual void EnableTrayInput(bool on) = 0;
  // The outage's picture (outage_status.h) and tooltip over the
  // connection's; icon 0 takes it away.
  virtual void ShowOutage(int icon, const std::string& tip) = 0;

 protected:
  ~MonitorTray() = default;
};

// What the monitoring needs from the run above it. The session implements
// it; whether a monitoring service had the port is asked through
// SettingsEvents, the same question the settings load asks.
class MonitorEvents {
 public:
  // A line of the UPS moved: told before the line is evaluated (which may
  // wait seconds on the UPS), so that whoever follows this UPS over the
  // network sees the change at once.
  virtual void UpsStatusChanged() = 0;
  // Called just before the shutdown sequence shuts this host down: tells
  // the hosts that follow this UPS over the network and waits, bounded,
  // until they have logged out.
  virtual void AnnounceShutdownToSecondaries() = 0;
  // Puts a message window model on screen; returns at once.
  virtual void ShowMessageWindow(Form& window) = 0;
  // Puts form above every other window.
  virtual void MakeTopmost(Form& form) = 0;

 protected:
  ~MonitorEvents() = default;
};

struct MonitorContext : SettingsContext {
  // Desktop notices (may be nullptr: no desktop), the system's shutdown,
  // the program run before it, and the system's service manager (the
  // port's hand-over).
  Notifications* notifications = nullptr;
  ShutdownBackend* shutdown = nullptr;
  Processes* processes = nullptr;
  ServiceManager* services = nullptr;
  // The monitoring's state changes, told to whoever listens (the history,
  // the service's journal); the Session's (monitoring/state_events.h).
  StateEvents* stateEvents = nullptr;
  // The main window's parts the monitoring works with (SetMainWindow sets
  // them with the window; nullptr without one): its monitoring controls,
  // and the window itself, whose input the critical state blocks and whose
  // first paint starts the LEDs.
  MonitoringControls* monitoringControls = nullptr;
  Form* mainForm = nullptr;
  // The tray window (nullptr without one).
  MonitorTray* monitorTray = nullptr;
  // Implemented above the monitoring; a call while it is missing reports
  // missing wiring.
  MonitorEvents* monitorEvents = nullptr;

  MonitorState monitor;
};

}  // namespace mg
