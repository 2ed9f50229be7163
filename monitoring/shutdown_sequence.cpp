#include "monitoring/shutdown_sequence.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>

#include "monitoring/critical_edge.h"
#include "monitoring/line_monitor.h"
#include "monitoring/message_windows.h"
#include "monitoring/monitor_context.h"
#include "monitoring/monitoring_controls.h"
#include "monitoring/outage_status.h"
#include "platform/process.h"
#include "platform/pump.h"
#include "platform/shutdown.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "support/language.h"

namespace mg {

namespace {

constexpr int kMsgShuttingDown = 702;
constexpr int kMsgShutdownFailed = 2100;
constexpr int kPauseSteps = 300;
constexpr int kPauseStepMs = 10;
constexpr int kWaitMs = 1000;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ProgramStep(MonitorContext& ctx) {
  const MonitorSettingsRecord& m = ctx.settings.MonitorSettings;
  if (m.ShutDownAction != 1 || m.ExecuteProgram.empty()) return;
  try {
    // A directory, a missing file or a path that cannot be looked up is
    // not started.
    if (IsRegularFile(m.ExecuteProgram)) SyncShell(ctx, m.ExecuteProgram, kProgramTimeLimitMs);
  } catch (const std::exception&) {
    // The program step never keeps the machine from shutting down.
  }
}

}  // namespace

void RunShutdownSequence(MonitorContext& ctx) {
  MonitoringControls* w = ctx.monitoringControls;
  if (w) {
    w->timCriticalAlarm.SetTimerEnabled(false);
    w->timSubsequentNotification.SetTimerEnabled(false);
  }
  // The sequence lets events run; an alarm re-armed meanwhile by a line
  // that flapped must not start it a second time, nor after the system
  // has taken the request.
  MonitorState& state = ctx.monitor;
  if (state.shutdownRunning || state.shutdownAccepted) return;
  state.shutdownRunning = true;
  // A sequence that ends without the system taking a shutdown no longer
  // shows one as under way.
  struct Done {
    MonitorContext& ctx;
    ~Done() {
      MonitorState& s = ctx.monitor;
      s.shutdownRunning = false;
      if (!s.shutdownAccepted && s.outage.shutdownRequested) {
        s.outage.shutdownRequested = false;
        ShowOutage(ctx);
      }
    }
  } done{ctx};
  const SettingsState& settings = ctx.settings;
  // From here the user is shown the shutdown under way (not when the
  // settings ask for none).
  if (settings.MonitorSettings.ShutDownOption > 0) {
    state.outage.shutdownRequested = true;
    ShowOutage(ctx);
  }
  ProgramStep(ctx);
  if (ctx.ending) return;
  if (settings.MonitorSettings.ShutDownOption <= 0) {
    ClearStoredCriticalEdge(ctx);  // the alarm has done all it does
    return;
  }
  if (settings.MonitorSettings.EnableNotifications == 1) {
    MultibleMessageForm(ctx, LanguageString(kMsgShuttingDown), NoticeKind::kShutdown);
  }
  if (ctx.registry) {
    SaveRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, "ups_last_shutdown", kRegSz,
                      StoreValue{EventTimeText() + " Mode: " +
                                 std::to_string(settings.MonitorSettings.ShutDownOption)});
    ShowLastShutdown(ctx);
  }
  // Keeps the program responsive while the notice is painted.
  if (Pump* pump = ctx.pump) {
    for (int i = 0; i < kPauseSteps && !ctx.ending; ++i) {
      pump->Sleep(kPauseStepMs);
      pump->ProcessEvents();
    }
  }
  if (ctx.ending) return;
  // Hosts that follow this UPS over the network go down first (bounded).
  RequireService(ctx.monitorEvents, "monitorEvents")->AnnounceShutdownToSecondaries();
  if (ctx.ending) return;
  // The request goes out whatever the lines did during the pause.
  if (!state.outage.shutdownRequested) {
    state.outage.shutdownRequested = true;
    ShowOutage(ctx);
  }
  if (settings.MonitorSettings.ShutDownOption == 1 || settings.gVar.ShutDownMode == 1) {
    ShutdownWindows(ctx, kShutdownPlain);
  } else {
    // Closing and killing the other applications (KillTasks) belongs to
    // systems outside the NT family only. This one answers as NT
    // (GetPlatformType 1), so the forced shutdown goes straight to the
    // system, which ends the programs itself.
    ShutdownWindows(ctx, kShutdownForced);
  }
  // The stored edge has served once the system took the request; until
  // then a monitor restarted meanwhile acts at once. Left in the store, it
  // would cut short the alarm of the next critical state after the start.
  if (state.shutdownAccepted) ClearStoredCriticalEdge(ctx);
}

bool SyncShell(MonitorContext& ctx, const std::string& path, std::int32_t limitMs) {
  Processes* processes = RequireService(ctx.processes, "processes");
  if (processes == nullptr) return false;
  std::string error;
  const std::int64_t process = processes->Start(path, &error);
  if (process == 0) {
    std::fprintf(stderr, "mainsguard: the program before shutdown did not start: %s\n",
                 error.c_str());
    return false;
  }
  // Waiting until the program is ready for input has no counterpart here:
  // a started process is taken as ready at once.
  WaitForProcess(ctx, process, limitMs);
  return true;
}

void WaitForProcess(MonitorContext& ctx, std::int64_t process, std::int32_t limitMs) {
  Processes& processes = *ctx.processes;
  std::int32_t remaining = limitMs;
  bool ended = processes.WaitEnded(process, kWaitMs);
  while (!ended) {
    if (remaining <= 0 || ctx.ending) {
      processes.Terminate(process);
      break;
    }
    remaining -= kWaitMs;
    if (ctx.pump) ctx.pump->ProcessEvents();
    ended = processes.WaitEnded(process, kWaitMs);
  }
  processes.Release(process);
}

void ShutdownWindows(MonitorContext& ctx, int mode) {
  ShutdownBackend* backend = RequireService(ctx.shutdown, "shutdown");
  if (backend == nullptr) return;
  std::string command;
  if (ctx.registry) {
    command = ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey,
                                "gVar.ShutdownCommand");
    if (command == kNotFound) command.clear();
  }
  const ShutdownOutcome outcome = backend->Request(mode, command);
  if (outcome.ok) {
    ctx.monitor.shutdownAccepted = true;
    return;
  }
  std::fprintf(stderr, "mainsguard: shutdown refused (%s): %s\n", outcome.command.c_str(),
               outcome.error.c_str());
  MultibleMessageForm(ctx, LanguageString(kMsgShutdownFailed) + " " + outcome.error,
                      NoticeKind::kShutdown);
}

void ShowLastShutdown(MonitorContext& ctx) {
  MonitoringControls* controls = ctx.monitoringControls;
  if (controls == nullptr || ctx.registry == nullptr) return;
  std::string stored =
      ReadRegistryValue(*ctx.registry, kHkeyLocalMachine, kConfigurationKey, "ups_last_shutdown");
  if (stored == kNotFound) stored.clear();
  controls->lblLastShutdown.SetCaption(LastShutdownLine(ctx.texts, stored));
}

}  // namespace mg
