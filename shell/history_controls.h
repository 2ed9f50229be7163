#pragma once
// What the history tab shows: the period to look back over (the last day,
// week or month), the timeline of the times on battery and in the critical
// state, the events of the period, a line for what the tab has to say (no
// events, a history that cannot be read, an export done), and the Refresh
// and Export buttons. The main window holds them on its last tab.
//
// Threading: UI thread only.

#include "platform/controls.h"

namespace mg {

// The history tab's place on the main window's tab control (after the five
// tabs the window always had).
inline constexpr int kTabHistory = 5;

// cboHistoryRange's items, in this order.
enum class HistoryRange { kDay = 0, kWeek = 1, kMonth = 2 };

// lvwHistory's columns and chtHistory's rows.
inline constexpr int kHistoryColumnTime = 0, kHistoryColumnEvent = 1, kHistoryColumnDetail = 2;
inline constexpr int kHistoryRowOnBattery = 0, kHistoryRowCritical = 1;

struct HistoryControls {
  Frame fraHistory{"fraHistory"};
  Label labHistoryRange{"labHistoryRange"};
  ComboBox cboHistoryRange{"cboHistoryRange"};
  CommandButton cmdHistoryRefresh{"cmdHistoryRefresh"};
  CommandButton cmdHistoryExport{"cmdHistoryExport"};
  TimelineChart chtHistory{"chtHistory"};
  ListView lvwHistory{"lvwHistory"};
  Label labHistoryNote{"labHistoryNote"};
};

}  // namespace mg
