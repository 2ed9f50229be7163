// The tray lock's windows and the tray menu on screen: bound to their
// models (password boxes hide what is typed, the close button cancels),
// translated in either language with no caption cut off. Screenshots land
// in <build>/screenshots for people to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "lock_screenshot.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/strings_file.h"
#include "platform/qt/qt_tray.h"
#include "platform/qt/security_views.h"
#include "platform/qt/view_binder.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/security_windows.h"
#include "shell/tray_window.h"
#include "support/language.h"
#include "support/password_hash.h"

namespace mg {
namespace {

// Each test gets a fresh fixture with its own in-memory registry, context, window models and Qt
// views, so a password or language set in one test doesn't reach the next. The tests drive either
// side, widget or model, and then check the other.
class SecurityViewTest : public ::testing::Test {
 protected:
  // The views already exist when this runs, because they are built by a member initializer. Texts,
  // registry and hooks therefore have to be in place before the first Show(), not before
  // construction.
  void SetUp() override {
    ctx_.texts.source = &files_;
    ctx_.texts.programDirectory = MG_SOURCE_DATA_DIR;
    UseTexts(ctx_.texts);
    // Keeps password hashing quick, since these tests check the windows and not the cost of the
    // hash.
    ctx_.security.passwordCost = PasswordCost::kCheapest;
    ctx_.registry = &reg_;
    ctx_.hooks.makeTopmost = [](Form&) {};  // the views are top-most by design
  }
  // The views go first, while the models they are bound to and the installed texts still exist.
  // ReleaseTexts pairs with UseTexts in SetUp, as ctx_.texts dies with the fixture.
  void TearDown() override {
    views_.clear();
    ReleaseTexts(ctx_.texts);
  }

  // Declaration order matters from here down: windows_ is built from ctx_, and views_ from
  // windows_. Destruction runs the other way round.
  FileLanguageStrings files_;
  MemoryRegistry reg_;
  AppContext ctx_;
  SecurityWindows windows_{ctx_};
  // The tests index this by position: 0 is enterPassword, 1 is passDefine, 2 is securityConfig. A
  // change in the order CreateSecurityViews returns them breaks those lookups.
  std::vector<std::unique_ptr<QWidget>> views_ = CreateSecurityViews(windows_);
};

TEST_F(SecurityViewTest, PasswordBoxesHideTheTextAndTheCloseButtonCancels) {
  windows_.enterPassword.Show();
  // Set by hand so that the check after close() sees a real change from true to false.
  ctx_.security.enterPasswordOpen = true;
  QApplication::processEvents();
  ASSERT_TRUE(views_[0]->isVisible());
  auto* edit = qobject_cast<QLineEdit*>(SecurityViewBinder(views_[0].get())->WidgetOf(
      windows_.enterPassword.txtEnterPassword));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  edit->setFocus();
  // Typed into the widget and read back from the model, which proves the binding carries edits in
  // that direction.
  edit->insert("abc");
  EXPECT_EQ(windows_.enterPassword.txtEnterPassword.Text(), "abc");

  views_[0]->close();
  EXPECT_FALSE(ctx_.security.enterPasswordOpen);
  EXPECT_FALSE(windows_.enterPassword.Visible());
  EXPECT_FALSE(views_[0]->isVisible());
  EXPECT_TRUE(windows_.enterPassword.txtEnterPassword.Text().empty()) << "wiped on unload";
}

// Enter in a field confirms the window as OK does; Enter on a focused
// Cancel cancels.
TEST_F(SecurityViewTest, EnterInAFieldPressesOkAndOnCancelCancels) {
  // The index must name the view whose window owns the box, since each view has its own binder.
  auto edit = [this](int view, TextBox& box) {
    return qobject_cast<QLineEdit*>(SecurityViewBinder(views_[view].get())->WidgetOf(box));
  };
  // QLineEdit inserts the event's text, not its key code, so Key_A serves for every character.
  // sendEvent delivers at once; processEvents then runs whatever the Enter has queued.
  auto typeThenEnter = [](QWidget* w, const QString& text) {
    for (QChar ch : text) {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(w, &key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &enter);
    QApplication::processEvents();
  };
  // This stored value is what "old" is checked against, first in enterPassword and then as the old
  // password in passDefine.
  SaveRegistryValue(reg_, kHkeyLocalMachine, kConfigurationKey, std::string(kSecurityPasswordValue),
                    kRegSz, "old");

  windows_.enterPassword.Show();
  ctx_.security.enterPasswordOpen = true;
  QApplication::processEvents();
  typeThenEnter(edit(0, windows_.enterPassword.txtEnterPassword), "old");
  EXPECT_TRUE(ctx_.security.passwordAccepted);
  EXPECT_FALSE(windows_.enterPassword.Visible());

  frmPassDefine& define = windows_.passDefine;
  define.Show();
  QApplication::processEvents();
  // The first two fields are filled without Enter, so only the Enter in the last one confirms the
  // window.
  edit(1, define.txtOldPassword)->insert("old");
  edit(1, define.txtNewPassword)->insert("new");
  typeThenEnter(edit(1, define.txtVerifyNewPassword), "new");
  EXPECT_FALSE(define.Visible()) << "the new password was taken";
  EXPECT_TRUE(PasswordMatches(
      "new", ReadRegistryValue(reg_, kHkeyLocalMachine, kConfigurationKey, std::string(kSecurityPasswordValue))));

  define.Show();
  QApplication::processEvents();
  // The password is now "new" after the change above.
  edit(1, define.txtOldPassword)->insert("new");
  QWidget* cancel = SecurityViewBinder(views_[1].get())->WidgetOf(define.cmdCancel);
  cancel->setFocus();
  // Uses the keypad's Key_Enter, while typeThenEnter sends Key_Return, so both keys are covered.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
  QApplication::sendEvent(cancel, &enter);
  QApplication::processEvents();
  EXPECT_FALSE(define.Visible());
  // The flag was true after the first window, so false here also shows that it has been cleared
  // since.
  EXPECT_FALSE(ctx_.security.passwordAccepted) << "Cancel, not OK";
}

TEST_F(SecurityViewTest, LanguageMenuShowsTheChoiceAndAChosenEntryActs) {
  windows_.securityConfig.Show();
  QApplication::processEvents();
  auto* bar = views_[2]->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  QMenu* language = bar->actions()[1]->menu();
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->title().toStdString(), LanguageString(805));
  ASSERT_EQ(language->actions().size(), 2);
  EXPECT_TRUE(language->actions()[0]->isChecked());
  language->actions()[1]->trigger();
  QApplication::processEvents();  // the command runs once the menu has closed
  // The choice is checked in the model and in both menu actions: the new entry gains its mark and
  // the former one loses it.
  EXPECT_TRUE(windows_.securityConfig.mnuGerman.Checked());
  EXPECT_TRUE(language->actions()[1]->isChecked());
  EXPECT_FALSE(language->actions()[0]->isChecked());
}

// Every caption of the three windows and the tray menu in both languages:
// nothing cut, and the pictures saved.
TEST_F(SecurityViewTest, BothLanguagesFitAndAreSaved) {
  for (const char* file : {"\\languageENG.dll", "\\languageGER.dll"}) {
    const QString tag = QString(file).contains("GER") ? "german" : "english";
    SCOPED_TRACE(tag.toStdString());
    // Switched on the context already in use, so windows shown or translated after this line take
    // the new language.
    ctx_.texts.languageFile = file;
    const QStringList written = SaveLockWindowScreens(windows_, views_, tag);
    EXPECT_EQ(written.size(), 3);
    for (const auto& view : views_) {
      EXPECT_FALSE(view->windowTitle().startsWith('@'));
      for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        // A widget is a label, a button or neither, so at most one of the two pointers is set.
        // Widgets without text are skipped, having no caption to cut.
        const bool captioned = (label && !label->text().isEmpty()) || (button && !button->text().isEmpty());
        if (captioned) {
          EXPECT_FALSE((label ? label->text() : button->text()).startsWith('@'));
          // A caption whose size hint is 80 pixels wide needs a widget of at least 80.
          EXPECT_GE(w->width(), w->sizeHint().width())
              << "caption cut: " << (label ? label->text() : button->text()).toStdString();
        }
      }
    }
    // Unloaded so the next language starts with windows that are shown anew. The list's type is
    // spelled out because the three pointers have different types.
    for (LockWindow* f : std::initializer_list<LockWindow*>{&windows_.enterPassword, &windows_.passDefine,
                                                            &windows_.securityConfig})
      f->Unload();

    // The tray menu as the tray shows it.
    frmDummyTrayIcon trayWindow(ctx_);
    TranslateForm(trayWindow);
    QtTray tray;
    std::vector<std::string> shown;
    // Must be set before the screenshot is taken: shown is filled only by this callback, when the
    // menu opens.
    tray.OnMenuShown = [&](const std::vector<std::string>& s) { shown = s; };
    tray.SetMenu(trayWindow.MenuItems());
    ASSERT_NE(tray.Menu(), nullptr);
    EXPECT_FALSE(SaveTrayMenuScreen(tray.Menu(), tag).isEmpty());
    // Fatal on a mismatch, because the checks below index the first and the last of the eight
    // entries.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0], LanguageString(400));
    EXPECT_EQ(shown[7], LanguageString(403));
    EXPECT_GE(tray.Menu()->width(), tray.Menu()->sizeHint().width());
  }
}

}  // namespace
}  // namespace mg
