#pragma once
// Renders the main window, one PNG per tab, into the build tree
// (<build>/screenshots/main_<tag>_tab<N>.png) for people to look at. No
// pixel comparison: layout faults are checked by the tests themselves.

#include <QString>
#include <QStringList>

class QWidget;

namespace mg {

class frmMain;

// Shows view (offscreen), visits every visible tab and saves its picture.
// Returns the files written; empty when the directory cannot be made.
QStringList SaveMainWindowScreens(QWidget* view, frmMain& form, const QString& tag);

// Fills the model with texts and values a running program would show
// (ports, battery types, firmware, status), so the pictures look real.
void FillWithSampleValues(frmMain& form);

}  // namespace mg
