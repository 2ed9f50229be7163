#pragma once
// Binds model controls (platform/controls.h) to Qt widgets in both
// directions: the widget shows the model's properties and follows every
// model change; what the user does in the widget goes to the model's
// setters, so the model's handlers run as they do for a change from code.
// One binder serves one window; it makes one widget per control kind:
//
//   CheckBox -> QCheckBox        OptionButton -> QRadioButton
//   TextBox -> QLineEdit         ComboBox -> QComboBox (pick only)
//   Label -> QLabel              Frame -> QGroupBox (QFrame on a tab)
//   CommandButton -> QPushButton SSTab -> QTabWidget (pages added by caller)
//   StatusBar -> QStatusBar      UpDown -> UpDownWidget
//   ProgressBar -> QProgressBar  Shape -> LedWidget
//   PictureBox -> QLabel with a drawn picture
//   ListView -> QTableWidget (read only) TimelineChart -> TimelineChartView
//   Timer, ImageList, MSComm, Menu: no widget.
//
// Keys reach the model's OnKeyDown/OnKeyPress before the widget acts on
// them (a handler that zeroes the code drops the key); focus changes reach
// the form (ActiveControl, OnLostFocus).
//
// Lifetime: the model controls must outlive the binder; the binder must
// not outlive the widgets it made (keep it in the window widget).
// Threading: UI thread only.

#include <QObject>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/controls.h"

class QWidget;

namespace mg {

class ViewBinder : public QObject {
  Q_OBJECT
 public:
  explicit ViewBinder(Form& form, QObject* parent = nullptr);
  ~ViewBinder() override;

  // Makes and binds the widget for c (no parent: the caller's layout takes
  // it). nullptr for kinds without a widget. A control is made once; a
  // second call returns the same widget.
  QWidget* Create(Control& c);
  // Creates a widget for every control of the form, in order.
  void CreateAll();

  QWidget* WidgetOf(const Control& c) const;
  Control* ControlOf(const QObject* widget) const;

  // Marks text box c as a number field: its whole value is selected when
  // the focus reaches it by keyboard or is moved there by the logic, and
  // when the logic replaces its value while the user is in it (a range
  // correction), so the digits typed next replace the value instead of
  // joining it.
  void MarkNumberField(TextBox& c);

  // The image list whose pictures the status bar panels show.
  std::string statusBarImages = "imgList1616";
  // Edge of a picture box's picture, by image list name (default 32).
  std::map<std::string, int> pictureSizes;

  // Shows the model's state in c's widget now (the binder does this on
  // every model change by itself).
  void Sync(Control& c);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* Make(Control& c);
  void SyncOnce(Control& c, QWidget* w);
  void FollowModelFocus();
  void SyncCommon(Control& c, QWidget* w);
  void SyncTabs(TabControl& t, QWidget* w);
  void SyncStatusBar(StatusBar& s, QWidget* w);
  void SyncList(ListView& l, QWidget* w);

  Form& form_;
  int formToken_ = 0;
  std::map<const Control*, QWidget*> widgets_;
  std::map<const QObject*, Control*> controls_;
  std::set<const Control*> numberFields_;
  std::vector<std::pair<Control*, int>> tokens_;
  // Controls whose widget is being brought up to date right now. Updating
  // one widget can run model code (disabling the focused box moves the
  // focus, whose lose-focus handler may set another control's text): such
  // a nested change of another control is shown at once; a change of a
  // control that is itself being synced is marked and synced again when
  // its current sync ends, so no model change is ever left unshown.
  std::set<const Control*> syncing_;
  std::set<const Control*> stale_;
};

// Our key code for a Qt key (the classic virtual-key numbers: 8 backspace,
// 13 enter, 46 delete, 48..57 digits, 65..90 letters, ...); 0 when none.
int VirtualKeyOf(int qtKey);

}  // namespace mg
