#include "shell/history_tab.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/history.h"
#include "platform/pump.h"
#include "shell/app_context.h"
#include "shell/file_dialogs.h"
#include "shell/frm_main.h"
#include "shell/history_controls.h"
#include "shell/history_csv.h"
#include "shell/history_timeline.h"
#include "support/language.h"
#include "support/language_ids.h"

namespace mg {

namespace {

constexpr int kTextNoEvents = 3632;
constexpr int kTextUnreadable = 3633;  // followed by the reason
constexpr int kTextNoHistory = 3634;
constexpr int kTextSavedTo = 3635;     // followed by the file
constexpr int kTextNotSaved = 3636;    // message box; the file and the reason follow
constexpr int kTextExportTitle = 3637;
constexpr int kTextCsvFiles = 3638;
constexpr int kTextAxisDate = 3639;    // strftime format of a date on the time axis
constexpr int kTextListTime = 3640;    // strftime format of the list's times

// The events' names and their words in the list.
struct EventText {
  std::string_view name;
  int id;
};
constexpr EventText kEventTexts[] = {
    {"connected", 3641},          {"connection-lost", 3642},   {"mains-failed", 3643},
    {"mains-returned", 3644},     {"critical-began", 3645},    {"critical-ended", 3646},
    {"countdown-started", 3647},  {"program-run", 3648},       {"shutdown-requested", 3649},
    {"battery-status", 3650},     {"upgrade-finished", 3651},  {"settings-applied", 3652},
};

constexpr std::int64_t kDayMs = 24 * 3600 * 1000;

// The details the list says in the window's language; %1 the port, %2 the
// firmware, %1 in kTextShutdownAt a time in the list's format.
constexpr int kTextPort = 3700;
constexpr int kTextPortFirmware = 3701;
constexpr int kTextShutdownAt = 3702;

std::string EventWords(const TextState& texts, const std::string& name) {
  for (const EventText& e : kEventTexts) {
    if (e.name == name) return LanguageString(texts, e.id);
  }
  return name;  // a name this program does not know (a newer writer): as stored
}

// A "YYYY-MM-DD HH:MM:SS" local time as the history records it; -1 when
// the text is not one.
std::int64_t RecordedLocalTimeMs(const std::string& text) {
  std::tm local{};
  char end = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &local.tm_year, &local.tm_mon,
                  &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec, &end) != 6) {
    return -1;
  }
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t) * 1000;
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

// The history keeps details as plain data in one form for every reader
// (the CSV export and mainsguardctl show them so); the list says the ones
// of the monitoring's connection and countdown in the window's language.
// A detail of any other shape is shown as stored.
std::string HistoryDetailWords(const TextState& texts, const std::string& event,
                               const std::string& detail, const std::string& timeFormat) {
  std::string_view rest = detail;
  if ((event == "connected" || event == "connection-lost") && TakePrefix(rest, "port ")) {
    const std::size_t comma = rest.find(", firmware ");
    if (comma == std::string_view::npos) {
      return FillPlaceholders(LanguageString(texts, kTextPort), {std::string(rest)});
    }
    return FillPlaceholders(LanguageString(texts, kTextPortFirmware),
                            {std::string(rest.substr(0, comma)),
                             std::string(rest.substr(comma + std::string_view(", firmware ").size()))});
  }
  if (event == "countdown-started" && TakePrefix(rest, "shutdown at ")) {
    const std::int64_t at = RecordedLocalTimeMs(std::string(rest));
    if (at >= 0) {
      return FillPlaceholders(LanguageString(texts, kTextShutdownAt),
                              {LocalTimeText(at, timeFormat.c_str())});
    }
  }
  return detail;
}

namespace {

HistoryRange RangeOf(const HistoryControls& tab) {
  const int i = tab.cboHistoryRange.ListIndex();
  return i >= 0 && i <= static_cast<int>(HistoryRange::kMonth) ? static_cast<HistoryRange>(i) : HistoryRange::kDay;
}

void ShowNote(HistoryControls& tab, std::string text) {
  tab.labHistoryNote.SetVisible(!text.empty());
  tab.labHistoryNote.SetCaption(std::move(text));
}

// The period the tab shows, ending now.
struct Period {
  std::int64_t startMs, nowMs;
};

Period PeriodOf(AppContext& ctx, const HistoryControls& tab) {
  const std::int64_t now = RequireService(ctx.pump, "pump")->WallClockMs();
  return {now - HistoryRangeMs(RangeOf(tab)), now};
}

void MessageBox(AppContext& ctx, const std::string& text) {
  if (Dialogs* d = RequireService(ctx.dialogs, "dialogs")) d->MessageBox(text, kAppTitle, kMbOk | kMbIconExclamation);
}

}  // namespace

void RefreshHistoryTab(AppContext& ctx, HistoryControls& tab) {
  const Period p = PeriodOf(ctx, tab);
  const HistoryRange range = RangeOf(tab);
  auto ticks = HistoryTicks(range, p.startMs, p.nowMs, LanguageString(ctx.texts, kTextAxisDate));
  const bool kept = ctx.history != nullptr;
  tab.cmdHistoryRefresh.SetEnabled(kept);
  tab.cmdHistoryExport.SetEnabled(kept);

  std::vector<HistoryEvent> events;
  std::string error;
  std::string note;
  if (!kept) {
    note = LanguageString(ctx.texts, kTextNoHistory);
  } else if (!ctx.history->Read(p.nowMs - kHistoryMaxDays * kDayMs, &events, &error)) {
    // The whole kept history, not only the period: an interval that began
    // before the period needs its beginning.
    events.clear();
    note = LanguageString(ctx.texts, kTextUnreadable) + " " + error;
  }

  std::vector<TimelineChart::Band> bands;
  for (const HistoryInterval& i : HistoryIntervals(events, p.startMs, p.nowMs)) {
    const int row = i.kind == HistoryInterval::Kind::kOnBattery ? kHistoryRowOnBattery : kHistoryRowCritical;
    bands.push_back({row, i.fromMs, i.toMs});
  }
  tab.chtHistory.SetTimeline(p.startMs, p.nowMs, std::move(bands), std::move(ticks));

  const std::string timeFormat = LanguageString(ctx.texts, kTextListTime);
  std::vector<std::vector<std::string>> rows;
  for (auto e = events.rbegin(); e != events.rend(); ++e) {
    if (e->timeMs < p.startMs) break;  // oldest first in the history
    rows.push_back({LocalTimeText(e->timeMs, timeFormat.c_str()), EventWords(ctx.texts, e->event),
                    HistoryDetailWords(ctx.texts, e->event, e->detail, timeFormat)});
  }
  if (note.empty() && rows.empty()) note = LanguageString(ctx.texts, kTextNoEvents);
  tab.lvwHistory.SetRows(std::move(rows));
  ShowNote(tab, std::move(note));
}

void ExportHistory(AppContext& ctx, HistoryControls& tab, FileDialogs& files) {
  if (ctx.history == nullptr) return;
  FileDialogSettings settings;
  settings.filter = LanguageString(ctx.texts, kTextCsvFiles) + " (*.csv)" + std::string("\0*.csv\0", 7) +
                    LanguageString(ctx.texts, kTextAllFiles) + " (*)" + std::string("\0*\0", 3);
  settings.flags = kOfnSaveFlags;
  settings.defaultExtension = "csv";
  settings.title = LanguageString(ctx.texts, kTextExportTitle);
  const FileDialogResult choice = files.Show(FileDialogs::Kind::Save, settings, ctx.main, true);
  if (choice.cancelled || choice.file.empty()) return;
  const std::string path = choice.FullPath();

  const Period p = PeriodOf(ctx, tab);
  std::vector<HistoryEvent> events;
  std::string error;
  if (!ctx.history->Read(p.startMs, &events, &error)) {
    MessageBox(ctx, LanguageString(ctx.texts, kTextNotSaved) + "\r\r" + path + "\r\r" +
                        LanguageString(ctx.texts, kTextUnreadable) + " " + error);
    return;
  }
  if (!WriteWholeFile(path, HistoryCsv(events), &error)) {
    MessageBox(ctx, LanguageString(ctx.texts, kTextNotSaved) + "\r\r" + path + "\r\r" + error);
    return;
  }
  ShowNote(tab, LanguageString(ctx.texts, kTextSavedTo) + " " + path);
}

void AttachHistoryTab(AppContext& ctx) {
  frmMain* w = RequireService(ctx.main, "main");
  if (w == nullptr) return;
  HistoryControls& tab = *w;
  auto refresh = [&ctx, &tab] { RefreshHistoryTab(ctx, tab); };
  tab.cboHistoryRange.OnClick = refresh;
  tab.cmdHistoryRefresh.OnClick = refresh;
  tab.cmdHistoryExport.OnClick = [&ctx, &tab] {
    ProgramFileDialogs files(ctx);
    ExportHistory(ctx, tab, files);
  };
  // Shown: what was recorded since it was last looked at. The tab is
  // shown when it is chosen, and when the window comes back (from the
  // tray) with this tab chosen.
  w->SSTab1.OnClick = [&ctx, w] {
    if (w->SSTab1.CurrentTab() == kTabHistory) RefreshHistoryTab(ctx, *w);
  };
  (void)w->Subscribe([&ctx, w, shown = w->Visible()]() mutable {
    const bool comesBack = w->Visible() && !shown;
    shown = w->Visible();
    if (comesBack && w->SSTab1.CurrentTab() == kTabHistory) RefreshHistoryTab(ctx, *w);
  });
}

}  // namespace mg
