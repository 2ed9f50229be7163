// The input rules as a user meets them on screen: typed keys reach the
// rules and the corrected value shows in the widget, also when the
// correction comes from a lose-focus handler in the middle of a focus move;
// the window offers no close button and explains a refused close; and the
// file dialog opens centred over the window and hands back UTF-8 names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>

#include "configuration/battery_catalogue.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/virtual_pump.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/view_binder.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"
#include "shell/input_rules.h"
#include "shell/main_window_rules.h"

namespace mg {
namespace {

class RulesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInputRulesState();
    ctx.main = &form;
    ctx.dialogs = &dialogs;
    ctx.pump = &pump;
    ctx.catalogue = &catalogue;
    ctx.hooks.serviceHandover = [](int) {};
    ctx.hooks.serviceWasRunning = [] { return false; };
    catalogue.NrOfEntries = 1;
    catalogue.BatteryTable[0].LoadCurrentLow = 700;
    catalogue.BatteryTable[0].LoadCurrentHigh = 2000;
    AttachMainWindowRules(ctx);
    view = CreateMainWindowView(form);
    binder = MainWindowBinder(view.get());
    form.SetVisible(true);
    QApplication::setActiveWindow(view.get());
    QApplication::processEvents();
  }
  void TearDown() override {
    view.reset();
    ResetInputRulesState();
  }
  QLineEdit* Edit(TextBox& box) { return qobject_cast<QLineEdit*>(binder->WidgetOf(box)); }
  static void TypeText(QWidget* w, const QString& text) {
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (ch.unicode() - '0'), Qt::NoModifier, QString(ch));
      QApplication::sendEvent(w, &press);
    }
  }

  frmMain form;
  FakeDialogs dialogs;
  VirtualPump pump;
  BatteryCatalogue catalogue;
  AppContext ctx;
  std::unique_ptr<QWidget> view;
  ViewBinder* binder = nullptr;
};

TEST_F(RulesViewTest, TypedMinutesOutOfRangeShowTheMessageAndFifteenInTheField) {
  QLineEdit* minutes = Edit(form.txtTWLMin);
  ASSERT_NE(minutes, nullptr);
  minutes->clear();
  form.txtTWLMin.SetText("");
  TypeText(minutes, QStringLiteral("99"));
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(minutes->text(), QStringLiteral("15"));
  EXPECT_EQ(form.txtTWLMin.Text(), "15");
}

TEST_F(RulesViewTest, CorrectionMadeWhileTheFocusMovesShowsInTheWidget) {
  form.chkSDT.SetValue(1);
  form.txtSDTMin.SetText("5");
  // The alarm time field is enabled only with monitoring and the alarm on.
  form.chkEnableCriticalAlarmTime.SetValue(1);
  form.chkUPSinstall.SetValue(1);
  QLineEdit* alarm = Edit(form.txtCriticalAlarmTime);
  QLineEdit* other = Edit(form.txtTWLMin);
  alarm->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(alarm->hasFocus()) << "the offscreen window must take the focus";
  alarm->selectAll();
  TypeText(alarm, QStringLiteral("9"));
  ASSERT_EQ(form.txtCriticalAlarmTime.Text(), "9");
  EXPECT_TRUE(dialogs.boxes.empty()) << "checked when the field is left";

  other->setFocus(Qt::TabFocusReason);  // the user leaves the field
  QApplication::processEvents();
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(alarm->text(), QStringLiteral("4"));
  EXPECT_EQ(form.ActiveControl(), &form.txtCriticalAlarmTime);
  EXPECT_TRUE(alarm->hasFocus()) << "the rule gives the corrected field the focus; focus on "
                                 << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  EXPECT_EQ(alarm->selectedText(), QStringLiteral("4")) << "the corrected value is ready to retype";
  TypeText(alarm, QStringLiteral("3"));
  EXPECT_EQ(form.txtCriticalAlarmTime.Text(), "3");
}

// A number field is ready to be retyped: its value is selected when the
// keyboard brings the focus there (and stays selected while other parts of
// the window change), and after a range correction; typing in the middle of
// a value keeps the cursor where it is.
TEST_F(RulesViewTest, NumberFieldsAreReadyToBeRetyped) {
  form.chkTWL.SetValue(1);
  form.txtTWLMin.SetText("12");
  QLineEdit* minutes = Edit(form.txtTWLMin);
  QLineEdit* seconds = Edit(form.txtTWLSec);
  for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::ShortcutFocusReason}) {
    SCOPED_TRACE(reason);
    seconds->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    minutes->setFocus(reason);
    QApplication::processEvents();
    ASSERT_TRUE(minutes->hasFocus());
    form.txtTWLMin.SetToolTip(std::to_string(reason));  // the model changes, the value does not
    EXPECT_EQ(minutes->selectedText(), QStringLiteral("12"));
  }
  TypeText(minutes, QStringLiteral("7"));
  EXPECT_EQ(form.txtTWLMin.Text(), "7");

  TypeText(minutes, QStringLiteral("9"));  // 79 minutes: corrected to 15
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(minutes->selectedText(), QStringLiteral("15"));
  TypeText(minutes, QStringLiteral("4"));
  EXPECT_EQ(form.txtTWLMin.Text(), "4");

  form.txtLCS.SetText("80");
  QLineEdit* current = Edit(form.txtLCS);
  current->setFocus(Qt::MouseFocusReason);
  current->setCursorPosition(1);
  TypeText(current, QStringLiteral("12"));
  EXPECT_EQ(form.txtLCS.Text(), "8120");
}

TEST_F(RulesViewTest, NoCloseButtonAndARefusedCloseExplainsItself) {
  Form_LoadFirstSteps(ctx);
  const Qt::WindowFlags flags = view->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(view->isVisible()) << "changing the frame keeps the window shown";
  EXPECT_FALSE(view->close());
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(form.Visible());
  EXPECT_NE(form.stbStatusBar.PanelAt(kPanelStatusText).text, std::string("@"));
}

TEST(QtFileDialogsTest, NameFiltersFromThePairs) {
  const struct {
    std::string pairs;
    QStringList filters;
  } cases[] = {
      {std::string("Firmware (*.bin)\0*.bin\0", 24), {"Firmware (*.bin)"}},
      {std::string("(*.bat;*.exe)\0*.bat;*.exe\0", 26), {"(*.bat *.exe)"}},
      {std::string("A\0*.a\0B\0*.b;*.c\0", 17), {"A (*.a)", "B (*.b *.c)"}},
      {std::string(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(NameFiltersOf(c.pairs), c.filters);
}

TEST_F(RulesViewTest, FileDialogOpensCentredOverItsOwnerAndKeepsUtf8Names) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = QStringLiteral("Prüfung ✓ 2.07.bin");
  QFile file(QDir(dir.path()).filePath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Partly off the screen on the left.
  view->setGeometry(-200, 100, 900, 650);
  QApplication::processEvents();

  QtFileDialogs dialogsOnScreen([this](Form* f) { return f == &form ? view.get() : nullptr; },
                                [] { return std::string("unusable"); });
  dialogsOnScreen.showOffscreen = true;
  FileDialogSettings settings;
  settings.filter = std::string("Firmware (*.bin)\0*.bin\0", 24);
  settings.initialDirectory = QFile::encodeName(dir.path()).toStdString();
  settings.title = "Choose firmware";
  settings.flags = kOfnOpenFlags;

  QPoint dialogCentre;
  QString title;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    dialogCentre = d->frameGeometry().center();
    title = d->windowTitle();
    d->selectFile(QDir(dir.path()).filePath(name));
    static_cast<QDialog*>(d)->accept();
  });
  FileDialogResult r = dialogsOnScreen.Show(FileDialogs::Kind::Open, settings, &form, true);
  ASSERT_FALSE(r.cancelled);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.file, "Prüfung ✓ 2.07.bin");
  EXPECT_EQ(r.path, QFile::encodeName(dir.path()).toStdString() + "/");
  EXPECT_EQ(title, QStringLiteral("Choose firmware"));
  const QPoint ownerCentre = view->frameGeometry().center();
  EXPECT_LE((dialogCentre - ownerCentre).manhattanLength(), 4)
      << "dialog centre " << dialogCentre.x() << "," << dialogCentre.y() << " owner centre "
      << ownerCentre.x() << "," << ownerCentre.y();

  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  r = dialogsOnScreen.Show(FileDialogs::Kind::Open, settings, &form, true);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.path, "");
}

// The dialog's own labels and buttons in the language the settings name
// (Qt's translations, Debian package qt6-translations-l10n), for that
// dialog only; English as Qt has them, and for a language without them.
TEST_F(RulesViewTest, FileDialogLabelsFollowTheSettingsLanguage) {
  QtFileDialogs dialogsOnScreen([this](Form* f) { return f == &form ? view.get() : nullptr; });
  dialogsOnScreen.showOffscreen = true;
  const struct {
    const char* language;
    QString cancel, lookIn;
  } cases[] = {
      {"de", QStringLiteral("Abbrechen"), QStringLiteral("Suchen in:")},
      {"en", QStringLiteral("Cancel"), QStringLiteral("Look in:")},
      {"", QStringLiteral("Cancel"), QStringLiteral("Look in:")},
      {"xx", QStringLiteral("Cancel"), QStringLiteral("Look in:")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    FileDialogSettings settings;
    settings.title = "t";
    settings.language = c.language;
    QString cancel, lookIn;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      cancel = d->labelText(QFileDialog::Reject).remove(QLatin1Char('&'));
      lookIn = d->labelText(QFileDialog::LookIn);
      d->reject();
    });
    EXPECT_TRUE(dialogsOnScreen.Show(FileDialogs::Kind::Save, settings, &form, true).cancelled);
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_EQ(lookIn, c.lookIn);
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"))
      << "the translation is removed with the dialog";
}

}  // namespace
}  // namespace mg
