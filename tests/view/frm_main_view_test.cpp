// The main window on screen: every control of the model has its widget in
// its tab and frame; the window follows the model and asks it before it
// closes; translated in either language, no caption is cut off. Screenshots
// of every tab land in <build>/screenshots for people to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <memory>
#include <string>

#include "frm_main_screenshot.h"
#include "platform/linux/strings_file.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/view_binder.h"
#include "shell/frm_main.h"
#include "support/language.h"
#include "support/text_state.h"

namespace mg {
namespace {

bool HasWidget(const char* kind) {
  const std::string k = kind;
  return k != "Timer" && k != "ImageList" && k != "MSComm";
}

// The tab a control sits on (through its frames), -1 when on the window.
int TabOf(const Control& c) {
  for (const Control* at = &c; at; at = at->Container()) {
    if (at->ContainerTab() >= 0) return at->ContainerTab();
  }
  return -1;
}

class MainViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    view_.reset();
  }
  void MakeView() {
    view_ = CreateMainWindowView(form_);
    binder_ = MainWindowBinder(view_.get());
    ASSERT_NE(binder_, nullptr);
  }
  QTabWidget* Tabs() { return qobject_cast<QTabWidget*>(binder_->WidgetOf(form_.SSTab1)); }

  frmMain form_;
  std::unique_ptr<QWidget> view_;
  ViewBinder* binder_ = nullptr;
};

TEST_F(MainViewTest, EveryControlHasItsWidgetInItsTabAndFrame) {
  MakeView();
  QTabWidget* tabs = Tabs();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 6);
  for (Control* c : form_.Controls()) {
    QWidget* w = binder_->WidgetOf(*c);
    if (!HasWidget(c->Kind())) {
      EXPECT_EQ(w, nullptr) << c->Name();
      continue;
    }
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_EQ(w->window(), view_.get()) << c->Name() << " is not placed in the window";
    EXPECT_EQ(view_->findChild<QWidget*>(QString::fromStdString(c->Name())), w) << c->Name();
    const int tab = TabOf(*c);
    if (tab >= 0 && c != &form_.SSTab1) {
      EXPECT_TRUE(tabs->widget(tab)->isAncestorOf(w) || tabs->widget(tab) == w) << c->Name() << " not on tab " << tab;
    }
    if (c->Container() && c->Container() != &form_.SSTab1) {
      EXPECT_TRUE(binder_->WidgetOf(*c->Container())->isAncestorOf(w))
          << c->Name() << " not inside " << c->Container()->Name();
    }
  }
}

TEST_F(MainViewTest, WindowFollowsTheModelAndTheCloseButtonIsRefused) {
  MakeView();
  EXPECT_FALSE(view_->isVisible());  // loaded hidden until the logic shows it
  form_.SetCaption("UPS Configuration");
  form_.SetVisible(true);
  EXPECT_TRUE(view_->isVisible());
  EXPECT_EQ(view_->windowTitle(), "UPS Configuration");
  // The designed size at least.
  EXPECT_GE(view_->width(), 8555 / 15);
  EXPECT_GE(view_->height(), 6510 / 15);

  int asked = 0;
  form_.OnQueryUnload = [&](int& cancel, int mode) {
    ++asked;
    form_.Form_QueryUnload(cancel, mode);
  };
  EXPECT_FALSE(view_->close());
  EXPECT_TRUE(view_->isVisible());
  EXPECT_TRUE(form_.Visible());
  EXPECT_EQ(asked, 1);

  form_.SetEnabled(false);  // input blocked during a critical alarm
  EXPECT_FALSE(view_->isEnabled());
  form_.SetEnabled(true);
  form_.SetMousePointer(kPointerHourglass);
  EXPECT_EQ(view_->cursor().shape(), Qt::WaitCursor);
  form_.SetVisible(false);
  EXPECT_FALSE(view_->isVisible());
}

TEST_F(MainViewTest, UserInputInTheWindowReachesTheModel) {
  MakeView();
  form_.SetVisible(true);
  int defaults = 0;
  form_.cmdDefaultValues.OnClick = [&] { ++defaults; };
  qobject_cast<QAbstractButton*>(binder_->WidgetOf(form_.cmdDefaultValues))->click();
  EXPECT_EQ(defaults, 1);
  qobject_cast<QCheckBox*>(binder_->WidgetOf(form_.chkUPSinstall))->click();
  EXPECT_EQ(form_.chkUPSinstall.Value(), 1);
  Tabs()->setCurrentIndex(4);
  EXPECT_EQ(form_.SSTab1.CurrentTab(), 4);
  // Hidden tabs (boot loader mode) disappear from the window.
  form_.SSTab1.SetTabVisible(1, false);
  EXPECT_FALSE(Tabs()->isTabVisible(1));
  // A frame's contents are disabled with their frame's enable helper.
  form_.EnableFirmwareControls(false);
  EXPECT_FALSE(binder_->WidgetOf(form_.cmdStartUpgrade)->isEnabled());
}

// Translates the window with a language table, shows every tab and checks
// that no caption had to be cut; then saves the pictures.
void CheckLanguage(frmMain& form, const char* languageFile, const QString& tag) {
  FileLanguageStrings files;
  const TextState texts{.source = &files, .programDirectory = MG_SOURCE_DATA_DIR, .languageFile = languageFile};
  TranslateForm(texts, form);
  ASSERT_NE(form.caption, "@101") << "no language table for " << languageFile;
  ASSERT_FALSE(form.caption.empty()) << languageFile;
  form.ShowTabPictures();
  FillWithSampleValues(form);
  form.stbStatusBar.SetPanelText(kPanelStatusText, LanguageString(texts, 1101));
  form.stbStatusBar.SetPanelText(kPanelConnection, LanguageString(texts, 1114));

  auto view = CreateMainWindowView(form);
  const QStringList files_written = SaveMainWindowScreens(view.get(), form, tag);
  EXPECT_EQ(files_written.size(), 6) << tag.toStdString();

  auto* tabs = qobject_cast<QTabWidget*>(MainWindowBinder(view.get())->WidgetOf(form.SSTab1));
  EXPECT_GE(tabs->tabBar()->width(), tabs->tabBar()->sizeHint().width()) << "tab captions cut";
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    for (QWidget* w : view->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      auto* label = qobject_cast<QLabel*>(w);
      auto* button = qobject_cast<QAbstractButton*>(w);
      const bool wraps = label && label->wordWrap();
      const bool captioned = (label && !label->text().isEmpty()) || (button && !button->text().isEmpty());
      if (captioned && !wraps) {
        EXPECT_GE(w->width(), w->sizeHint().width())
            << tag.toStdString() << ": caption of " << w->objectName().toStdString() << " cut";
      }
      if (auto* box = qobject_cast<QGroupBox*>(w)) {
        EXPECT_GE(box->width(), box->minimumSizeHint().width())
            << tag.toStdString() << ": frame " << box->objectName().toStdString() << " too narrow";
      }
    }
  }
}

TEST_F(MainViewTest, EnglishWindowShowsEveryCaptionInFull) {
  CheckLanguage(form_, "\\languageENG.dll", "english");
  EXPECT_EQ(form_.cmdOK.Caption(), "OK");
}

TEST_F(MainViewTest, GermanWindowShowsEveryCaptionInFull) {
  CheckLanguage(form_, "\\languageGER.dll", "german");
  EXPECT_NE(form_.cmdCancel.Caption(), "@112");
}

}  // namespace
}  // namespace mg
