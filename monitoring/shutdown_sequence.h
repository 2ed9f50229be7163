#pragma once
// The shutdown sequence that ends a critical alarm, in this order:
//   1. timCriticalAlarm and timSubsequentNotification off
//   2. the user's program (ShutDownAction 1, a file at ExecuteProgram):
//      SyncShell with 30000 ms
//   3. ShutDownOption 0 or below: stop here (monitoring goes on)
//   4. notice 702 (with notifications on)
//   5. "ups_last_shutdown" = "<date time> Mode: <ShutDownOption>"
//   6. about three seconds of 10 ms sleeps, each followed by pending events
//   7. ShutDownOption 1 or gVar.ShutDownMode 1: ShutdownWindows(2)
//   8. otherwise ShutdownWindows(3)
//
// While it runs towards a shutdown (ShutDownOption above 0) the outage
// shown is the shutdown under way, until the system has taken the request
// or the sequence ends without one (line_monitor.h, ShowOutage).
//
// Threading: UI thread only. The waits of steps 2 and 6 let events run.

#include <cstdint>
#include <string>

namespace mg {

struct MonitorContext;

inline constexpr std::int32_t kProgramTimeLimitMs = 30000;

void RunShutdownSequence(MonitorContext& ctx);

// Starts path (no arguments, own process group) and waits for it: one-second
// waits, events let run between them, the process group terminated once
// limitMs are used up (so about limitMs + 1000 ms at most, plus the second
// SIGTERM gets). true when the program was started, false when it could not
// be (not executable, vanished): nothing is waited then.
bool SyncShell(MonitorContext& ctx, const std::string& path, std::int32_t limitMs);

// The waiting half of SyncShell for a started process.
void WaitForProcess(MonitorContext& ctx, std::int64_t process, std::int32_t limitMs);

// Asks the system to shut down (2 plain, 3 forced) through ctx.shutdown;
// ctx.monitor.shutdownAccepted once the system took the request (no later
// alarm starts a second sequence then).
// The command comes from the store value "gVar.ShutdownCommand" when it is
// set. A refused request is written to standard error and shown in a
// message window (2100 + the reason); the program keeps running.
void ShutdownWindows(MonitorContext& ctx, int mode);

// The Monitoring tab's line on the last shutdown, from the stored
// "ups_last_shutdown" (outage_status.h). The window's load and the sequence,
// once it has stored the value, call it.
void ShowLastShutdown(MonitorContext& ctx);

}  // namespace mg
