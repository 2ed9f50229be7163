#pragma once
// The history tab's page of the main window: the period and the buttons in
// a row at the top, the timeline under them, then the note line and the
// event list, which takes the room that is left.

class QWidget;

namespace mg {

struct HistoryControls;
class ViewBinder;

// Makes the page from the tab's controls through binder (which binds them).
QWidget* CreateHistoryPage(ViewBinder& binder, HistoryControls& tab);

}  // namespace mg
