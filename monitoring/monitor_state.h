#pragma once
// What the monitoring keeps between one line event or timer tick and the
// next: the moment the critical line fell, the evaluations in progress, the
// countdowns of the notification and alarm timers, the shutdown sequence's
// progress and the service hand-over flag. One record per run of the
// program, owned with the rest of the run's state (AppContext::monitor), so
// that two runs in one process share nothing.
//
// Threading: UI thread only, like every function that reads or writes it.

#include <cstdint>

namespace mg {

// The CD edge the critical alarm counts from (critical_edge.h).
struct CriticalEdge {
  bool known = false;        // an edge is in force
  std::int64_t monoMs = 0;   // its pump time
  bool noted = false;        // a CD change noted while no edge was in force
  std::int64_t notedMonoMs = 0;
  std::int64_t notedWallMs = 0;
  bool storeRead = false;    // the stored edge was considered (once a run)
};

// The line evaluations (line_monitor.cpp): whether one is running, and
// which lines changed meanwhile and want evaluating when it is done.
struct LineEvaluations {
  bool running = false;
  bool ctsPending = false;
  bool cdPending = false;
};

// The outage as the user is shown it (outage_status.h): the lines as the
// evaluations last judged them (after the missing-UPS rule, whether tray
// monitoring is on or not), and where the critical alarm stands.
struct OutageRecord {
  bool ctsJudged = false;             // CheckPowerFailLine has judged CTS
  bool cdJudged = false;              // CheckCriticalAlarmLine has judged CD
  std::int64_t mainsFailedWallMs = 0; // calendar ms CTS was first seen low; 0: mains present
  bool critical = false;              // CD low
  std::int64_t shutdownAtWallMs = 0;  // calendar ms the armed alarm acts; 0: not armed
  bool shutdownRequested = false;     // the shutdown sequence asks the system to go down
  bool noModemLines = false;          // the port tells nothing about the lines
};

struct MonitorState {
  CriticalEdge edge;
  OutageRecord outage;
  LineEvaluations lines;

  // Power-failure messages given since CTS last returned high.
  std::int32_t notificationCount = 0;

  // The countdowns of the notification and alarm timers, in ms, and the
  // ticks of the battery poll since its last query. They belong to the
  // timers of the main window: a rebuilt window starts them from zero
  // (AttachMonitoring).
  std::int32_t firstNotificationCountdown = 0;
  std::int32_t subsequentNotificationCountdown = 0;
  std::int32_t criticalAlarmCountdown = 0;
  std::int32_t batteryPollTicks = 0;
  // The battery's STAT and RBS as last read; the history is told a fault
  // once, when it appears.
  std::int32_t batteryStatSeen = 0;
  std::int32_t resetBatterySeen = 0;

  // The shutdown sequence is under way (it lets events run, and an alarm
  // re-armed meanwhile must not start it a second time).
  bool shutdownRunning = false;
  // The system has accepted a shutdown request: the machine is going down,
  // and no later alarm starts a second sequence.
  bool shutdownAccepted = false;

  // The main window's load stopped a running monitoring service; its unload
  // starts it again. While set, the window serves as a configuration tool
  // only and the program ends with OK or Cancel.
  bool serviceWasRunning = false;
};

}  // namespace mg
