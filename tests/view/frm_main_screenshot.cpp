/*
 * Pictures the main window tab by tab and gives its model sample values to show. Both functions
 * act on the form, not on the widgets, so the view must be one made from that same form. Values
 * filled in before the pictures are taken appear in them.
 */
#include "frm_main_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QTabWidget>

#include "platform/qt/main_window_view.h"
#include "platform/qt/view_binder.h"
#include "shell/frm_main.h"

namespace mg {

// Leaves the window shown and the last visible tab selected. A picture that cannot be saved is
// missing from the list, so callers can compare its size with the number of visible tabs.
QStringList SaveMainWindowScreens(QWidget* view, frmMain& form, const QString& tag) {
  QStringList written;
  const QString dir = QStringLiteral(MG_BINARY_DIR "/screenshots");
  if (!QDir().mkpath(dir)) return written;
  form.SetVisible(true);
  QApplication::processEvents();
  auto* tabs = qobject_cast<QTabWidget*>(MainWindowBinder(view)->WidgetOf(form.SSTab1));
  for (int i = 0; i < form.SSTab1.TabCount(); ++i) {
    // File names carry the tab's index from 0: with tab 1 hidden, tab0 is followed by tab2.
    if (!form.SSTab1.TabAt(i).visible) continue;
    (void)form.SSTab1.SetCurrentTab(i);
    QApplication::processEvents();
    // Places the tab's widgets now, so the grab does not catch a layout still pending.
    if (tabs) tabs->currentWidget()->layout()->activate();
    const QString file = QStringLiteral("%1/main_%2_tab%3.png").arg(dir, tag).arg(i);
    if (view->grab().save(file)) written << file;
  }
  return written;
}

void FillWithSampleValues(frmMain& form) {
  // Emptied first, so filling twice does not list entries twice.
  form.cmbCOMPorts.Clear();
  form.cmbAccuType.Clear();
  for (const char* port : {"COM1", "COM2", "COM3", "COM4"}) form.cmbCOMPorts.AddItem(port);
  (void)form.cmbCOMPorts.SetListIndex(0);
  for (const char* type : {"12V 7.2Ah", "12V 9Ah long life", "12V 12Ah"}) form.cmbAccuType.AddItem(type);
  (void)form.cmbAccuType.SetListIndex(0);
  form.chkTWL.SetValue(1);
  form.chkSDT.SetValue(1);
  form.chkPOT.SetValue(1);
  form.txtTWLSec.SetText("10");
  form.txtSDTMin.SetText("5");
  form.txtPOTMin.SetText("2");
  form.txtLCS.SetText("800");
  form.optPowerFailLevel[0].SetValue(true);
  form.chkEnableNotifications.SetValue(1);
  form.chkEnableCriticalAlarmTime.SetValue(1);
  form.txtFirstFalueTime.SetText("5");
  form.txtSubsequentFailureTime.SetText("60");
  form.txtCriticalAlarmTime.SetText("2");
  (void)form.cboShutDownOption.SetListIndex(1);
  form.txtFirmware_Version.SetText("USV 02.07");
  form.txtFirmware_Date.SetText("11.03.09");
  form.labVersion.SetCaption("1.0");
  form.lblBuildNr.SetCaption("0");
  (void)form.ProgressBar.SetValue(40);
  form.labProzent.SetCaption("40.0");
  form.shpCTS.SetFillColor(kColorGreen);
  form.stbStatusBar.SetPanelPicture(kPanelConnection, kPictureConnected);
}

}  // namespace mg
