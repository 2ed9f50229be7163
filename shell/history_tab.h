#pragma once
// The history tab of the main window: the events the program and the
// monitoring service recorded (platform/history.h), over the last day, week
// or month, as a timeline and as a list, and their export to a CSV file.
//
//   when                              what the tab shows
//   the tab is chosen, the window     reads the history again: the timeline
//   is shown again on this tab, the   of the period (history_timeline.h)
//   period changes, Refresh
//                                     and its events, newest first; the note
//                                     line says "No events recorded in this
//                                     period." when there are none
//   the history cannot be read        no bands, no rows, the note line says
//                                     why; the history itself is untouched
//                                     and the next refresh tries again
//   no history (ctx.history nullptr)  the note line says so; Refresh and
//                                     Export are disabled
//
//   Export: a save dialog (the program's file dialogs, CSV files); the
//   events of the period are read again and written whole
//   (history_csv.h). Done: the note line names the file. A cancel does
//   nothing. A history that cannot be read or a file that cannot be
//   written: a message box with the file and the reason; a file already
//   there stays as it was.
//
// Threading: UI thread only.

#include <string>

namespace mg {

struct AppContext;
struct HistoryControls;
struct TextState;
class FileDialogs;

// Installs the tab's handlers on ctx.main: the period list, Refresh,
// Export, the tab control's change to this tab and the window's showing.
void AttachHistoryTab(AppContext& ctx);

void RefreshHistoryTab(AppContext& ctx, HistoryControls& tab);
void ExportHistory(AppContext& ctx, HistoryControls& tab, FileDialogs& files);

// An event's detail as the list shows it: the port and firmware of a
// connection and the time of a countdown's shutdown in the window's
// language (times in timeFormat, strftime), anything else as stored.
std::string HistoryDetailWords(const TextState& texts, const std::string& event,
                               const std::string& detail, const std::string& timeFormat);

}  // namespace mg
