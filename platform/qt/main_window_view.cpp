/*
 * Builds the main window from the form's controls and keeps the window itself in step with the
 * form. The constructor lays out six tab pages, the button row and the status bar; the controls'
 * widgets come from one ViewBinder, and this code decides where they sit. Afterwards control runs
 * both ways: a change notice from the form leads to SyncWindow, which brings caption, pointer,
 * frame and visibility up to date, while close, activation and paint events are passed on to the
 * form.
 */
#include "platform/qt/main_window_view.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/qt/history_page.h"
#include "platform/qt/icons_pictures.h"
#include "platform/qt/view_binder.h"
#include "shell/frm_main.h"

namespace mg {

namespace {

// Twips are 1/1440 inch, so at 96 pixels per inch one pixel is 15 twips; a form 9000 twips wide
// becomes 600 pixels.
constexpr int kTwipsPerPixel = 15;

// Holds the form by reference and unsubscribes from it in the destructor, so the form must outlive
// the view.
class MainWindowView : public QWidget {
 public:
  explicit MainWindowView(frmMain& form);
  // The subscribed lambda captures this; left subscribed, it would be called on a destroyed view.
  ~MainWindowView() override { form_.Unsubscribe(formToken_); }
  ViewBinder& Binder() { return binder_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Several places ask for the same control twice (cmbAccuType, txtFirmware_Version, stbStatusBar)
  // and count on getting the widget that was made the first time.
  QWidget* W(Control& c) { return binder_.Create(c); }
  // A number field: the text box with its up-down arrows right beside it.
  QWidget* Field(TextBox& text, UpDown& arrows);
  QWidget* AboutPage();
  QWidget* SettingsPage();
  QWidget* FirmwarePage();
  QWidget* CommunicationPage();
  QWidget* ServicePage();
  QWidget* Foot();
  void PlaceLeds();
  void SyncWindow();
  Qt::WindowFlags FrameFlags() const;

  frmMain& form_;
  ViewBinder binder_;
  int formToken_ = 0;
  // Set at the first showing, so that hiding and showing again leaves the window's size and place
  // alone.
  bool placed_ = false;
  bool closeButton_ = true;  // the frame offers the close button
};

// Frames that group without a caption draw no box.
void Borderless(QWidget* frame) {
  // A frame that is not a group box is left as it is.
  if (auto* box = qobject_cast<QGroupBox*>(frame)) {
    box->setFlat(true);
    box->setStyleSheet(QStringLiteral("QGroupBox { border: 0; margin-top: 0; padding: 0; }"));
  }
}

// A line that explains a page or a setting: wrapped, in italics.
QLabel* Note(QWidget* label) {
  // Unchecked cast: pass only a widget that the binder made as a QLabel.
  auto* note = static_cast<QLabel*>(label);
  note->setWordWrap(true);
  QFont italic = note->font();
  italic.setItalic(true);
  note->setFont(italic);
  return note;
}

// Giving the page to the layout's constructor installs the layout there, and the page then owns
// it.
QVBoxLayout* PageLayout(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(9, 9, 9, 9);
  v->setSpacing(9);
  return v;
}

MainWindowView::MainWindowView(frmMain& form) : form_(form), binder_(form) {
  // Set before the first widget is made, so that no picture is created while its list's size is
  // still unknown.
  binder_.pictureSizes = {{"imgListIcon3232", 32}, {"imgListAboutBox", 64}, {"imgList1616", 16}};
  setWindowIcon(WindowIconPicture());

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(9, 9, 9, 0);
  root->setSpacing(9);

  auto* tabs = static_cast<QTabWidget*>(W(form_.SSTab1));
  // Tab captions are never cut or scrolled: the window is as wide as they need.
  tabs->setUsesScrollButtons(false);
  tabs->setElideMode(Qt::ElideNone);
  // The order of these calls fixes the page indexes, 0 for the about page to 5 for the history.
  // The captions start empty and are filled in by the Sync below.
  tabs->addTab(AboutPage(), QString());
  tabs->addTab(SettingsPage(), QString());
  tabs->addTab(FirmwarePage(), QString());
  tabs->addTab(CommunicationPage(), QString());
  tabs->addTab(ServicePage(), QString());
  tabs->addTab(CreateHistoryPage(binder_, form_), QString());
  binder_.Sync(form_.SSTab1);  // captions and visibility of the pages just added
  root->addWidget(tabs, 1);
  root->addWidget(Foot());

  auto* status = W(form_.stbStatusBar);
  root->addWidget(status);
  PlaceLeds();

  // Controls without a widget (timers, image lists, the serial control) are
  // made too, so every control has been offered to the binder.
  binder_.CreateAll();

  // The subscription covers changes from here on; the direct call after it applies the state the
  // form already has.
  formToken_ = form_.Subscribe([this] { SyncWindow(); });
  SyncWindow();
}

QWidget* MainWindowView::Field(TextBox& text, UpDown& arrows) {
  auto* field = new QWidget;
  auto* row = new QHBoxLayout(field);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* edit = static_cast<QLineEdit*>(W(text));
  binder_.MarkNumberField(text);
  edit->setAlignment(Qt::AlignRight);
  // Room for one digit more than the field accepts, and for three at least: MaxLength 3 gives four
  // zeros' width, MaxLength 0 gives three, plus 14 pixels for the frame and margins.
  const int digits = std::max(text.MaxLength(), 2) + 1;
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 14);
  row->addWidget(edit);
  QWidget* updown = W(arrows);
  updown->setFixedHeight(edit->sizeHint().height());
  row->addWidget(updown);
  // A fixed size keeps the arrows against the text box when the grid cell is wider than both.
  field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return field;
}

QWidget* MainWindowView::AboutPage() {
  QWidget* page = W(form_.fraAbout);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(18, 18, 18, 18);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(6);

  auto* title = static_cast<QLabel*>(W(form_.labTitel));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  title->setFont(big);
  auto* about = static_cast<QLabel*>(W(form_.Label1));
  about->setWordWrap(true);

  grid->addWidget(W(form_.picAbout), 0, 0, 3, 1, Qt::AlignTop);
  grid->addWidget(title, 0, 1);
  grid->addWidget(W(form_.labCompany), 1, 1);
  grid->addWidget(about, 2, 1, Qt::AlignTop);
  // Row 3 holds no widget and takes the spare height, which pushes the logo and the version line
  // in row 4 to the bottom of the page.
  grid->setRowStretch(3, 1);

  auto* version = new QHBoxLayout;
  version->setSpacing(6);
  version->addWidget(W(form_.labVersion));
  version->addSpacing(12);
  version->addWidget(W(form_.lblBuild));
  version->addWidget(W(form_.lblBuildNr));
  version->addStretch(1);
  grid->addWidget(W(form_.picLogo), 4, 0, Qt::AlignCenter);
  grid->addLayout(version, 4, 1, Qt::AlignVCenter);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* MainWindowView::SettingsPage() {
  QWidget* page = W(form_.fraSettings);
  auto* v = PageLayout(page);
  v->addWidget(Note(W(form_.lblSettingsLocked)));

  auto* ups = W(form_.Settings_UPS_Frame);
  auto* grid = new QGridLayout(ups);
  grid->setHorizontalSpacing(6);
  grid->addWidget(W(form_.picSettings), 0, 0, 3, 1, Qt::AlignTop);
  grid->setColumnMinimumWidth(0, 44);
  // One line of the grid: a check box and its minutes and seconds fields. The members are
  // references, so the table only points at the form's controls; another time setting needs just
  // another entry here.
  struct Row {
    CheckBox& on;
    TextBox& min;
    UpDown& minArrows;
    Label& minLabel;
    TextBox& sec;
    UpDown& secArrows;
    Label& secLabel;
  } rows[] = {
      {form_.chkTWL, form_.txtTWLMin, form_.UpDoTWLMin, form_.twl_LabelMin, form_.txtTWLSec, form_.UpDoTWLSec,
       form_.twl_LabelSec},
      {form_.chkSDT, form_.txtSDTMin, form_.UpDoSDTMin, form_.sdt_LabelMin, form_.txtSDTSec, form_.UpDoSDTSec,
       form_.sdt_LabelSec},
      {form_.chkPOT, form_.txtPOTMin, form_.UpDoPOTMin, form_.pot_LabelMin, form_.txtPOTSec, form_.UpDoPOTSec,
       form_.pot_LabelSec},
  };
  int r = 0;
  for (auto& row : rows) {
    grid->addWidget(W(row.on), r, 1);
    grid->addWidget(Field(row.min, row.minArrows), r, 2);
    grid->addWidget(W(row.minLabel), r, 3);
    grid->addWidget(Field(row.sec, row.secArrows), r, 4);
    grid->addWidget(W(row.secLabel), r, 5);
    ++r;
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(3, 28);

  auto* level = W(form_.fraPowerFailLevel);
  Borderless(level);
  auto* levelRow = new QHBoxLayout(level);
  levelRow->setContentsMargins(0, 6, 0, 0);
  levelRow->setSpacing(12);
  levelRow->addWidget(W(form_.Label9));
  levelRow->addWidget(W(form_.optPowerFailLevel[0]));
  levelRow->addWidget(W(form_.optPowerFailLevel[1]));
  levelRow->addStretch(1);
  // r is 3 after the loop, the first free row; the span of 5 covers columns 1 to 5, under the time
  // fields and beside the picture column.
  grid->addWidget(level, r, 1, 1, 5);
  v->addWidget(ups);

  auto* battery = W(form_.Settings_Battery_Frame);
  auto* bgrid = new QGridLayout(battery);
  bgrid->setHorizontalSpacing(6);
  bgrid->addWidget(W(form_.picBattery), 0, 0, 2, 1, Qt::AlignTop);
  bgrid->setColumnMinimumWidth(0, 44);
  bgrid->addWidget(W(form_.labBatteryType), 0, 1);
  bgrid->addWidget(W(form_.cmbAccuType), 0, 2, 1, 2);
  bgrid->addWidget(W(form_.Label4), 1, 1);
  auto* current = new QHBoxLayout;
  current->setSpacing(6);
  current->addWidget(Field(form_.txtLCS, form_.UpDoLCS));
  current->addWidget(W(form_.Label12));
  current->addStretch(1);
  bgrid->addLayout(current, 1, 2, 1, 2);
  // Column 3 takes the spare width. The type box spans columns 2 and 3 and grows with it, while
  // the current field keeps its size because its own row ends in a stretch.
  bgrid->setColumnStretch(3, 1);
  W(form_.cmbAccuType)->setMinimumWidth(220);
  v->addWidget(battery);
  v->addStretch(1);
  return page;
}

QWidget* MainWindowView::FirmwarePage() {
  QWidget* page = W(form_.fraFirmware);
  auto* v = PageLayout(page);
  v->addWidget(Note(W(form_.lblFirmwareLocked)));

  auto* update = W(form_.fraFirmWareUpdate);
  auto* grid = new QGridLayout(update);
  grid->setHorizontalSpacing(6);
  grid->addWidget(W(form_.picUpgrade), 0, 0, 3, 1, Qt::AlignTop);
  grid->setColumnMinimumWidth(0, 44);
  auto* file = new QHBoxLayout;
  file->setSpacing(6);
  file->addWidget(W(form_.txtBinFile), 1);
  file->addWidget(W(form_.cmdOpenBinFile));
  grid->addLayout(file, 0, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addWidget(W(form_.cmdStartUpgrade));
  buttons->addWidget(W(form_.cmdCancelUpgrade));
  buttons->addStretch(1);
  grid->addLayout(buttons, 1, 1, 1, 2);
  grid->addWidget(W(form_.ProgressBar), 2, 1);
  auto* percent = static_cast<QLabel*>(W(form_.labProzent));
  percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Reserves the width of the longest text, so that the progress bar beside it does not change
  // length as the percentage gains digits.
  percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("100.0 ")));
  grid->addWidget(percent, 2, 2);
  grid->setColumnStretch(1, 1);
  v->addWidget(update);

  auto* os = W(form_.fraUPSFirmwareOS);
  auto* ogrid = new QGridLayout(os);
  ogrid->setHorizontalSpacing(6);
  ogrid->addWidget(W(form_.picInfo), 0, 0, 2, 1, Qt::AlignTop);
  ogrid->setColumnMinimumWidth(0, 44);
  ogrid->addWidget(W(form_.Label5), 0, 1);
  ogrid->addWidget(W(form_.txtFirmware_Version), 0, 2);
  ogrid->addWidget(W(form_.Label6), 1, 1);
  ogrid->addWidget(W(form_.txtFirmware_Date), 1, 2);
  W(form_.txtFirmware_Version)->setMaximumWidth(200);
  W(form_.txtFirmware_Date)->setMaximumWidth(200);
  // Column 3 is empty and takes the spare width, so the labels and the two text fields stay
  // together on the left.
  ogrid->setColumnStretch(3, 1);
  v->addWidget(os);
  v->addStretch(1);
  return page;
}

QWidget* MainWindowView::CommunicationPage() {
  QWidget* page = W(form_.fraCommuncication);
  auto* v = PageLayout(page);
  auto* serial = W(form_.fraSerialConnection);
  auto* grid = new QGridLayout(serial);
  grid->setHorizontalSpacing(6);
  grid->addWidget(W(form_.picPort), 0, 0, Qt::AlignTop);
  grid->setColumnMinimumWidth(0, 44);
  grid->addWidget(W(form_.labComPort), 0, 1);
  W(form_.cmbCOMPorts)->setMinimumWidth(140);
  grid->addWidget(W(form_.cmbCOMPorts), 0, 2);
  grid->setColumnStretch(3, 1);
  v->addWidget(serial);
  v->addStretch(1);
  return page;
}

QWidget* MainWindowView::ServicePage() {
  QWidget* page = W(form_.fraService);
  auto* v = PageLayout(page);
  constexpr int kIndent = 24;  // options that depend on the check box above

  auto* monitor = W(form_.Frame1);
  auto* grid = new QGridLayout(monitor);
  grid->setHorizontalSpacing(6);
  // Column 0 is empty apart from the check boxes that start in it and span the row; what depends
  // on them starts in column 1 and so appears indented by this width.
  grid->setColumnMinimumWidth(0, kIndent);
  grid->addWidget(W(form_.chkUPSinstall), 0, 0, 1, 4);
  grid->addWidget(W(form_.chkEnableNotifications), 1, 0, 1, 4);
  grid->addWidget(W(form_.Label3), 2, 1);
  grid->addWidget(Field(form_.txtFirstFalueTime, form_.UpDownFirstFalueTime), 2, 2);
  grid->addWidget(W(form_.Label2), 3, 1);
  grid->addWidget(Field(form_.txtSubsequentFailureTime, form_.UpDownSubsequentFailureTime), 3, 2);
  grid->setColumnStretch(3, 1);
  v->addWidget(monitor);

  auto* alarm = W(form_.Frame2);
  auto* agrid = new QGridLayout(alarm);
  agrid->setHorizontalSpacing(6);
  agrid->setColumnMinimumWidth(0, kIndent);
  agrid->addWidget(W(form_.chkEnableCriticalAlarmTime), 0, 0, 1, 4);
  agrid->addWidget(W(form_.Label10), 1, 1);
  agrid->addWidget(Field(form_.txtCriticalAlarmTime, form_.UpDownCriticalAlarmTime), 1, 2, Qt::AlignLeft);
  agrid->addWidget(W(form_.Label8), 2, 1);
  // The alignment keeps the box at its natural width; without it the box would be stretched over
  // both columns it spans.
  agrid->addWidget(W(form_.cboShutDownOption), 2, 2, 1, 2, Qt::AlignLeft);
  agrid->addWidget(W(form_.chkShutDownAction), 3, 1, 1, 3);
  auto* program = new QHBoxLayout;
  program->setSpacing(6);
  program->addWidget(W(form_.txtExecuteProgramm), 1);
  program->addWidget(W(form_.cmdSearchProgramm));
  agrid->addLayout(program, 4, 1, 1, 3);
  agrid->addWidget(Note(W(form_.Label7)), 5, 1, 1, 3);
  agrid->addWidget(W(form_.chkIgnoreMissingUPS), 6, 0, 1, 4);
  agrid->setColumnStretch(3, 1);
  v->addWidget(alarm);

  auto* status = W(form_.fraStatus);
  auto* lines = new QVBoxLayout(status);
  lines->setSpacing(3);
  for (Label* line : {&form_.lblMainsStatus, &form_.lblUpsStatus, &form_.lblLastShutdown}) {
    lines->addWidget(W(*line));
  }
  v->addWidget(status);
  v->addStretch(1);
  return page;
}

QWidget* MainWindowView::Foot() {
  auto* foot = new QWidget;
  auto* row = new QHBoxLayout(foot);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(W(form_.cmdResetBatteryStatus));
  // The stretch keeps the battery reset button at the left edge and pushes the remaining buttons
  // to the right.
  row->addStretch(1);
  row->addWidget(W(form_.cmdDefaultValues));
  row->addSpacing(12);
  for (CommandButton* b : {&form_.cmdOK, &form_.cmdCancel, &form_.cmdApply}) {
    QWidget* w = W(*b);
    w->setMinimumWidth(90);
    row->addWidget(w);
  }
  return foot;
}

// The two line LEDs go into the first panel of the status bar, each with
// the name of its line, so they are in sight on every tab.
void MainWindowView::PlaceLeds() {
  auto* panel = W(form_.stbStatusBar)->findChild<QWidget*>(QStringLiteral("panel1"));
  // Without a child of that name the LEDs and their captions are not put into the status bar.
  if (!panel) return;
  // Unchecked cast: the panel has to have a horizontal box layout.
  auto* row = static_cast<QHBoxLayout*>(panel->layout());
  int at = 0;
  for (Shape* led : {&form_.shpCTS, &form_.shpDCD}) {
    // Each LED takes three places in the row, the light, its name and a gap: the first pair fills
    // 0 to 2, the second 3 to 5. What the panel already held moves to the right.
    row->insertWidget(at++, W(*led));
    auto* name = new QLabel(QString::fromStdString(led->ToolTip()), panel);
    row->insertWidget(at++, name);
    row->insertSpacing(at++, 6);
  }
}

// Runs at each change notice from the form, whatever changed, so it reads the state afresh and
// touches the frame and the visibility only where they differ.
void MainWindowView::SyncWindow() {
  setWindowTitle(QString::fromStdString(form_.caption));
  setEnabled(form_.Enabled());
  if (form_.MousePointer() == kPointerHourglass) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
  // Changing the frame hides the window (shown again below): only on a
  // real change of what the model asks for.
  const bool top = (form_.ExStyle() & kWsExTopmost) != 0;
  if (top != windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    setWindowFlag(Qt::WindowStaysOnTopHint, top);
  }
  const bool minimize = (form_.Style() & kWsMinimizeBox) != 0;
  if (minimize != windowFlags().testFlag(Qt::WindowMinimizeButtonHint)) {
    setWindowFlag(Qt::WindowMinimizeButtonHint, minimize);
  }
  if (form_.CloseCommand() != closeButton_) {
    // Stored before the call, because FrameFlags reads this member and not the form.
    closeButton_ = form_.CloseCommand();
    setWindowFlags(FrameFlags());
  }
  // Has to come after the frame changes. If the form is visible and a flag change has just hidden
  // the window, isVisible() is false here, the two differ, and the window is shown again.
  if (form_.Visible() != isVisible()) {
    setVisible(form_.Visible());
    // A shown window asks for the focus, as it would get it from a window
    // manager; without one (a bare X server) it would never become active
    // and its first-activation work would never run.
    if (form_.Visible()) {
      raise();
      activateWindow();
    }
  }
}

// The frame with or without the close button. Without it the title bar is
// customised to a title, a system menu and (when asked) a minimise button:
// window managers that honour the hints then show no close button.
Qt::WindowFlags MainWindowView::FrameFlags() const {
  // Starts from the present flags, so that a stay-on-top setting made in SyncWindow survives the
  // change of frame.
  Qt::WindowFlags f = windowFlags();
  f.setFlag(Qt::CustomizeWindowHint, !closeButton_);
  if (!closeButton_) {
    f |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    f.setFlag(Qt::WindowMinimizeButtonHint, (form_.Style() & kWsMinimizeBox) != 0);
  }
  f.setFlag(Qt::WindowCloseButtonHint, closeButton_ && f.testFlag(Qt::CustomizeWindowHint));
  return f;
}

// Lets the form decide. A refusal ignores the event and the window stays open. On consent the form
// is marked hidden as well; if it still counted as visible, the next SyncWindow would find a
// difference and bring the closed window back.
void MainWindowView::closeEvent(QCloseEvent* e) {
  if (!form_.QueryUnload(kUnloadFormControlMenu)) {
    e->ignore();
    return;
  }
  e->accept();
  form_.SetVisible(false);
}

void MainWindowView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Qt sends this event both when the window gains and when it loses activation; the form is told
  // of the gain alone.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) form_.Activated();
}

// The form hears of each paint event, not just the first, and after the base class has handled it.
void MainWindowView::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  form_.Painted();
}

void MainWindowView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Translation writes the caption without telling the view.
  setWindowTitle(QString::fromStdString(form_.caption));
  // The caption above is renewed at each showing; size and position below are set at the first one
  // alone.
  if (placed_) return;
  placed_ = true;
  // The designed size, but never smaller than the texts need.
  QSize want(form_.WidthTwips() / kTwipsPerPixel, form_.HeightTwips() / kTwipsPerPixel);
  // Width and height are raised separately: a design of 600 x 400 with a size hint of 640 x 380
  // gives 640 x 400.
  resize(want.expandedTo(sizeHint()).expandedTo(minimumSizeHint()));
  if (QScreen* screen = this->screen()) {
    QRect area = screen->availableGeometry();
    // Centres the window in the area that panels and docks leave free. The resize has to come
    // first, since width() and height() are read here.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

}  // namespace

// The caller owns the view and must destroy it before the form, which the view's destructor still
// uses.
std::unique_ptr<QWidget> CreateMainWindowView(frmMain& form) {
  return std::make_unique<MainWindowView>(form);
}

// Gives null for a null pointer or for a widget that did not come from CreateMainWindowView. The
// binder belongs to the view, so the pointer is valid only as long as the view lives.
ViewBinder* MainWindowBinder(QWidget* view) {
  auto* main = dynamic_cast<MainWindowView*>(view);
  return main ? &main->Binder() : nullptr;
}

}  // namespace mg
