#pragma once
// What the desktop user is shown of an outage, worked out from the
// monitoring record alone: the tray's picture and tooltip beyond the four
// connection states, the Monitoring tab's status lines, and the last
// shutdown in words. Texts come from the language tables; times are local.
//
// The tray shows, the first that applies: the shutdown requested, the
// critical state (with the time left while the alarm counts), the mains
// failed; otherwise nothing of its own, and the connection's picture is
// seen again.
//
// Threading: UI thread only (the texts of the run).

#include <cstdint>
#include <string>

#include "monitoring/monitor_state.h"

namespace mg {

struct TextState;

// Tray pictures beyond the connection's four (tray_window.h).
inline constexpr int kTrayIconOnBattery = 5;
inline constexpr int kTrayIconCritical = 6;
inline constexpr int kTrayIconShutdown = 7;

// The record, and the critical alarm's timer as it stands.
struct OutageFacts {
  const OutageRecord& record;
  bool alarmCounting = false;         // timCriticalAlarm is enabled
  std::int32_t alarmCountdownMs = 0;  // its countdown (MonitorState)
};

// The tray's outage picture and tooltip; icon 0 and no tip when there is
// no outage to show.
struct OutageTray {
  int icon = 0;
  std::string tip;
};
OutageTray OutageTrayState(const TextState& texts, const OutageFacts& facts);

// "Mains: present" / "Mains: failed since HH:MM"; empty before CTS was
// judged.
std::string MainsStatusLine(const TextState& texts, const OutageRecord& record);
// "UPS: normal" / "UPS: critical, shutdown at HH:MM:SS" / critical without
// a countdown / shutting down; empty before CD was judged.
std::string UpsStatusLine(const TextState& texts, const OutageFacts& facts);
// The stored "ups_last_shutdown" ("dd.mm.yyyy HH:MM:SS Mode: n"; empty:
// none) in words; a value of another shape is shown as it is.
std::string LastShutdownLine(const TextState& texts, const std::string& stored);

// Whole seconds until the armed alarm acts: the tick handler acts on the
// tick after its countdown went below zero.
std::int64_t AlarmSecondsLeft(std::int32_t countdownMs);
// Local time of a calendar moment: "HH:MM", or "HH:MM:SS" with seconds.
std::string ClockText(std::int64_t wallMs, bool seconds);

}  // namespace mg
