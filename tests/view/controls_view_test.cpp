// The binding of model controls to widgets, one kind at a time: what the
// user does in the widget reaches the model (and its handler runs once),
// and what code does to the model shows in the widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "platform/controls.h"
#include "platform/qt/view_binder.h"
#include "platform/qt/view_widgets.h"

namespace mg {
namespace {

// A window with a few controls and a binder, widgets placed in a layout.
class BinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    layout_ = new QVBoxLayout(window_.get());
  }
  void TearDown() override {
    binder_.reset();
    window_.reset();
  }
  template <typename W>
  W* Bind(Control& c) {
    form_.Register(c);
    QWidget* w = binder_->Create(c);
    layout_->addWidget(w);
    binder_->Sync(c);  // placed now: visibility applies
    return qobject_cast<W*>(w);
  }
  // Controls live in the fixture: they must outlive the binder.
  template <typename C, typename... A>
  C& Make(A&&... args) {
    owned_.push_back(std::make_unique<C>(std::forward<A>(args)...));
    return static_cast<C&>(*owned_.back());
  }
  static void Type(QWidget* w, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
  }

  Form form_{"frmTest"};
  std::vector<std::unique_ptr<Control>> owned_;
  std::unique_ptr<QWidget> window_;
  QVBoxLayout* layout_ = nullptr;
  std::unique_ptr<ViewBinder> binder_ = std::make_unique<ViewBinder>(form_);
};

TEST_F(BinderTest, UserChangesReachTheModelAndFireTheHandlerOnce) {
  auto& chk = Make<CheckBox>("chk");
  auto& opt = Make<OptionButton>("opt");
  auto& txt = Make<TextBox>("txt");
  auto& cmb = Make<ComboBox>("cmb");
  auto& cmd = Make<CommandButton>("cmd");
  int chkClicks = 0, optClicks = 0, txtChanges = 0, cmbClicks = 0, cmdClicks = 0;
  chk.OnClick = [&] { ++chkClicks; };
  opt.OnClick = [&] { ++optClicks; };
  txt.OnChange = [&] { ++txtChanges; };
  cmb.OnClick = [&] { ++cmbClicks; };
  cmd.OnClick = [&] { ++cmdClicks; };
  cmb.AddItem("COM1");
  cmb.AddItem("COM2");

  Bind<QCheckBox>(chk)->click();
  EXPECT_EQ(chk.Value(), 1);
  auto* radio = Bind<QRadioButton>(opt);
  radio->click();
  radio->click();  // clicking the selected option keeps it selected
  EXPECT_TRUE(opt.Value());
  EXPECT_TRUE(radio->isChecked());
  auto* edit = Bind<QLineEdit>(txt);
  Type(edit, Qt::Key_4, "4");
  EXPECT_EQ(txt.Text(), "4");
  auto* combo = Bind<QComboBox>(cmb);
  Type(combo, Qt::Key_Down, "");
  EXPECT_EQ(cmb.ListIndex(), 0);
  Bind<QPushButton>(cmd)->click();

  EXPECT_EQ(chkClicks, 1);
  EXPECT_EQ(optClicks, 1);
  EXPECT_EQ(txtChanges, 1);
  EXPECT_EQ(cmbClicks, 1);
  EXPECT_EQ(cmdClicks, 1);
}

TEST_F(BinderTest, ModelChangesShowInTheWidget) {
  auto& chk = Make<CheckBox>("chk");
  auto& txt = Make<TextBox>("txt");
  auto& cmb = Make<ComboBox>("cmb");
  auto& lab = Make<Label>("lab");
  auto& bar = Make<mg::ProgressBar>("bar");
  auto& led = Make<Shape>("led");
  auto* box = Bind<QCheckBox>(chk);
  auto* edit = Bind<QLineEdit>(txt);
  auto* combo = Bind<QComboBox>(cmb);
  auto* label = Bind<QLabel>(lab);
  auto* progress = Bind<QProgressBar>(bar);
  auto* lamp = Bind<LedWidget>(led);

  chk.SetCaption("Report failures");
  chk.SetValue(2);
  EXPECT_EQ(box->text(), "Report failures");
  EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
  txt.SetText("Grüße");  // UTF-8 in the model
  txt.SetLocked(true);
  EXPECT_EQ(edit->text(), QString::fromUtf8("Grüße"));
  EXPECT_TRUE(edit->isReadOnly());
  cmb.AddItem("a");
  cmb.AddItem("b");
  EXPECT_TRUE(cmb.SetListIndex(1));
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 1);
  lab.SetEnabled(false);
  lab.SetToolTip("tip");
  EXPECT_FALSE(label->isEnabled());
  EXPECT_EQ(label->toolTip(), "tip");
  bar.SetRange(0, 2047);
  EXPECT_TRUE(bar.SetValue(1024));
  EXPECT_EQ(progress->maximum(), 2047);
  EXPECT_EQ(progress->value(), 1024);
  led.SetFillColor(kColorGreen);
  EXPECT_EQ(lamp->Color(), QColor(0, 255, 0));
  // A locked window still shows the line; a lamp switched off is grey.
  window_->setEnabled(false);
  EXPECT_EQ(lamp->ShownColor(), QColor(0, 255, 0));
  window_->setEnabled(true);
  led.SetEnabled(false);
  EXPECT_EQ(lamp->ShownColor(), QColor(Qt::gray));
  led.SetEnabled(true);

  window_->show();
  lab.SetVisible(false);
  EXPECT_FALSE(label->isVisible());
  lab.SetVisible(true);
  EXPECT_TRUE(label->isVisible());
}

TEST_F(BinderTest, UpDownArrowsWriteTheBuddyThroughTheModel) {
  auto& buddy = Make<TextBox>("txtTWLMin");
  auto& ud = Make<UpDown>("UpDoTWLMin", &buddy);
  ud.SetRange(0, 15);
  int buddyChanges = 0;
  buddy.OnChange = [&] { ++buddyChanges; };
  auto* edit = Bind<QLineEdit>(buddy);
  auto* arrows = Bind<UpDownWidget>(ud);
  buddy.SetText("14");
  arrows->UpButton()->click();
  EXPECT_EQ(edit->text(), "15");
  arrows->UpButton()->click();  // at the top: nothing more
  EXPECT_EQ(ud.Value(), 15);
  arrows->DownButton()->click();
  EXPECT_EQ(buddy.Text(), "14");
  EXPECT_EQ(buddyChanges, 3);  // "14" from code, "15", "14"
  ud.SetEnabled(false);
  EXPECT_FALSE(arrows->isEnabled());
}

TEST_F(BinderTest, TabsFollowTheModelAndTheUsersChoice) {
  auto& tab = Make<TabControl>("SSTab1");
  tab.AddTab("@102");
  tab.AddTab("@103");
  tab.AddTab("@104");
  int clicks = 0;
  tab.OnClick = [&] { ++clicks; };
  form_.Register(tab);
  auto* tabs = qobject_cast<QTabWidget*>(binder_->Create(tab));
  layout_->addWidget(tabs);
  for (int i = 0; i < 3; ++i) tabs->addTab(new QWidget, QString());
  binder_->Sync(tab);
  EXPECT_EQ(tabs->tabText(1), "@103");

  tabs->setCurrentIndex(2);  // what a click on the tab does
  EXPECT_EQ(tab.CurrentTab(), 2);
  EXPECT_EQ(clicks, 1);
  tab.SetTabCaption(1, "UPS Settings");
  tab.SetTabVisible(1, false);
  EXPECT_EQ(tabs->tabText(1), "UPS Settings");
  EXPECT_FALSE(tabs->isTabVisible(1));
  // Hiding the tab on show moves the window to another tab; the model follows.
  tab.SetTabVisible(2, false);
  EXPECT_EQ(tab.CurrentTab(), tabs->currentIndex());
  EXPECT_TRUE(tab.TabAt(tab.CurrentTab()).visible);
}

TEST_F(BinderTest, StatusBarShowsPanelTextsAndPictures) {
  auto& stb = Make<StatusBar>("stbStatusBar");
  stb.SetPanelCount(3);
  auto* bar = Bind<QStatusBar>(stb);
  stb.SetPanelText(2, "Reading the configuration");
  stb.SetPanelText(3, "Connected");
  stb.SetPanelPicture(3, 2);
  auto* panel2 = bar->findChild<QWidget*>("panel2");
  auto* panel3 = bar->findChild<QWidget*>("panel3");
  ASSERT_TRUE(panel2 && panel3);
  EXPECT_EQ(panel2->findChild<QLabel*>("text")->text(), "Reading the configuration");
  EXPECT_EQ(panel3->findChild<QLabel*>("text")->text(), "Connected");
  EXPECT_FALSE(panel3->findChild<QLabel*>("picture")->pixmap().isNull());
}

TEST_F(BinderTest, KeyHandlersCanDropKeysBeforeTheWidgetSeesThem) {
  auto& txt = Make<TextBox>("txtFirstFalueTime");
  // Digits and backspace only, as the number fields want.
  txt.OnKeyPress = [](int& key) {
    if (key != 8 && (key < '0' || key > '9')) key = 0;
  };
  auto& cmb = Make<ComboBox>("cboShutDownOption");
  cmb.AddItem("a");
  cmb.AddItem("b");
  int deleteSeen = 0;
  cmb.OnKeyDown = [&](int& code, int) {
    if (code == 46) {
      ++deleteSeen;
      code = 0;
    }
  };
  cmb.OnKeyPress = [](int& key) { key = 0; };  // pick only: no typing
  auto* edit = Bind<QLineEdit>(txt);
  auto* combo = Bind<QComboBox>(cmb);
  Type(edit, Qt::Key_1, "1");
  Type(edit, Qt::Key_Minus, "-");
  Type(edit, Qt::Key_A, "a");
  Type(edit, Qt::Key_2, "2");
  EXPECT_EQ(txt.Text(), "12");
  Type(edit, Qt::Key_Backspace, "\b");
  EXPECT_EQ(txt.Text(), "1");
  Type(combo, Qt::Key_B, "b");  // would select "b" by keyboard search
  Type(combo, Qt::Key_Delete, "");
  EXPECT_EQ(cmb.ListIndex(), -1);
  EXPECT_EQ(deleteSeen, 1);
}

TEST_F(BinderTest, FocusMovesReachTheFormAndTheModelCanMoveIt) {
  auto& a = Make<TextBox>("a");
  auto& b = Make<TextBox>("b");
  auto* ea = Bind<QLineEdit>(a);
  auto* eb = Bind<QLineEdit>(b);
  int lostA = 0;
  a.OnLostFocus = [&] { ++lostA; };
  QFocusEvent inA(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(ea, &inA);
  EXPECT_EQ(form_.ActiveControl(), &a);
  // Switching to another window keeps the focus where it is.
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(ea, &away);
  EXPECT_EQ(lostA, 0);
  QFocusEvent outA(QEvent::FocusOut, Qt::TabFocusReason);
  QFocusEvent inB(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(ea, &outA);
  QApplication::sendEvent(eb, &inB);
  EXPECT_EQ(lostA, 1);
  EXPECT_EQ(form_.ActiveControl(), &b);

  window_->show();
  window_->activateWindow();
  QApplication::processEvents();
  a.SetFocus();
  EXPECT_EQ(form_.ActiveControl(), &a);
  if (QApplication::focusWidget()) {
    EXPECT_EQ(QApplication::focusWidget(), ea);
  }
}

// Disabling the focused box from code makes Qt move the focus while the
// binder is still updating that box; the lose-focus handler that runs then
// changes another control, and that change must reach its widget too.
TEST_F(BinderTest, NestedChangeDuringAnUpdateReachesItsWidget) {
  auto& a = Make<TextBox>("a");
  auto& b = Make<TextBox>("b");
  auto& note = Make<TextBox>("note");
  auto* ea = Bind<QLineEdit>(a);
  Bind<QLineEdit>(b);
  auto* en = Bind<QLineEdit>(note);
  a.OnLostFocus = [&] {
    note.SetText("corrected");
    a.SetText("changed while its own widget is updated");
  };
  window_->show();
  QApplication::setActiveWindow(window_.get());
  ea->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(ea->hasFocus()) << "the offscreen window must take the focus";
  ASSERT_EQ(form_.ActiveControl(), &a);

  a.SetEnabled(false);
  EXPECT_FALSE(ea->hasFocus());
  EXPECT_NE(form_.ActiveControl(), &a);
  EXPECT_EQ(en->text(), QStringLiteral("corrected"));
  EXPECT_EQ(ea->text(), QStringLiteral("changed while its own widget is updated"));
  EXPECT_FALSE(ea->isEnabled());
}

// Tab moves the focus out of a number field whose key filter drops every
// character but digits: the filter never sees it.
TEST_F(BinderTest, TabIsNotACharacterForKeyFilters) {
  auto& a = Make<TextBox>("a");
  auto* ea = Bind<QLineEdit>(a);
  int seen = 0;
  a.OnKeyPress = [&](int& key) {
    ++seen;
    key = 0;
  };
  Type(ea, Qt::Key_Tab, QStringLiteral("\t"));
  Type(ea, Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(seen, 1);
}

TEST_F(BinderTest, KindsWithoutAWidgetGetNone) {
  auto& tim = Make<Timer>("timShowLedStatus");
  auto& img = Make<ImageList>("imgList1616", 2);
  auto& comm = Make<CommControl>("MSComm1");
  form_.Register(tim);
  form_.Register(img);
  form_.Register(comm);
  EXPECT_EQ(binder_->Create(tim), nullptr);
  EXPECT_EQ(binder_->Create(img), nullptr);
  EXPECT_EQ(binder_->Create(comm), nullptr);
}

TEST(VirtualKeyTest, QtKeysMapToTheClassicNumbers) {
  struct {
    int qt, vk;
  } rows[] = {{Qt::Key_Delete, 46}, {Qt::Key_Backspace, 8}, {Qt::Key_Return, 13}, {Qt::Key_5, 53},
              {Qt::Key_A, 65},      {Qt::Key_F1, 112},      {Qt::Key_Down, 40},   {Qt::Key_Escape, 27},
              {Qt::Key_Launch0, 0}};
  for (auto r : rows) EXPECT_EQ(VirtualKeyOf(r.qt), r.vk) << r.qt;
}

}  // namespace
}  // namespace mg
