/*
 * Puts three windows on screen as Qt widgets that mirror model objects owned elsewhere. A shared
 * widget class handles the traffic both ways: it subscribes to its form and copies caption,
 * enabled state and visibility to the window, while key presses, closing and menu choices go back
 * as clicks on model controls. Three builder functions differ in the controls they lay out, and a
 * ViewBinder makes and syncs the widgets for those controls. Building a view applies no window
 * state, so it stays hidden until its form notifies it.
 */
#include "platform/qt/security_views.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/qt/view_binder.h"
#include "shell/security_windows.h"

namespace mg {
namespace {

// A twip is 1/1440 inch, so at 96 pixels per inch one pixel is 1440 / 96 = 15 twips.
constexpr int kTwipsPerPixel = 15;

class LockWindowView : public QWidget {
 public:
  // cancel is kept because closeEvent clicks it. binder_ is both a member and a QObject child of
  // this window; members are destroyed before the QWidget base deletes its children, so it is
  // destroyed once.
  LockWindowView(LockWindow& form, CommandButton& cancel)
      : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint), form_(form), cancel_(cancel),
        binder_(form, this) {
    token_ = form_.Subscribe([this] { SyncWindow(); });
  }
  // The callbacks capture this window or its menus, so each token must be given back while the
  // models still exist.
  ~LockWindowView() override {
    form_.Unsubscribe(token_);
    for (const auto& [control, token] : menuTokens_) control->Unsubscribe(token);
  }

  // A menu of the menu bar, following its model items; a chosen entry runs
  // the item's click after the menu has closed.
  void AddMenu(QMenuBar* bar, MenuItem& top, std::vector<MenuItem*> items, bool checkable) {
    QMenu* menu = bar->addMenu(QString());
    std::vector<std::pair<QAction*, MenuItem*>> actions;
    for (MenuItem* item : items) {
      QAction* a = menu->addAction(QString());
      a->setCheckable(checkable);
      actions.emplace_back(a, item);
      connect(a, &QAction::triggered, this, [this, item] {
        // With this window as context, a queued click is dropped if the window is destroyed first.
        QMetaObject::invokeMethod(this, [item] { item->Click(); }, Qt::QueuedConnection);
      });
    }
    // One closure refreshes the whole menu and is subscribed to the top item and to each entry, so
    // a change in one of them updates all. It holds copies of the pointers because it outlives
    // this call.
    auto sync = [menu, &top, actions] {
      menu->setTitle(QString::fromStdString(top.Caption()));
      menu->setEnabled(top.Enabled());
      for (const auto& [a, item] : actions) {
        a->setText(QString::fromStdString(item->Caption()));
        a->setEnabled(item->Enabled());
        a->setVisible(item->Visible());
        // setChecked emits toggled but not triggered, so syncing never clicks the item again.
        a->setChecked(item->Checked());
      }
    };
    sync();
    // Captions change with the translation at load, checks with the clicks.
    menuTokens_.emplace_back(&top, top.Subscribe(sync));
    for (MenuItem* item : items) menuTokens_.emplace_back(item, item->Subscribe(sync));
  }

  ViewBinder& Binder() { return binder_; }
  QWidget* W(Control& c) { return binder_.Create(c); }

  // OK and Cancel at the foot, right-aligned; Enter presses OK.
  QHBoxLayout* Buttons(CommandButton& ok, CommandButton& cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (CommandButton* b : {&ok, &cancel}) row->addWidget(W(*b));
    // The lookup works because the loop above has already created the widget for ok.
    okButton_ = qobject_cast<QPushButton*>(binder_.WidgetOf(ok));
    if (okButton_) okButton_->setDefault(true);
    return row;
  }

  void SyncWindow() {
    setWindowTitle(QString::fromStdString(form_.caption));
    setEnabled(form_.Enabled());
    // Acting on a real change of visibility alone keeps a caption or enabled update from raising
    // the window and taking the focus again.
    if (form_.Visible() != isVisible()) {
      setVisible(form_.Visible());
      if (form_.Visible()) {
        raise();
        activateWindow();
      }
    }
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The close button gives up, as Cancel does; the model hides the view.
    e->ignore();
    cancel_.Click();
  }
  // These are plain windows, not dialogs, so Qt gives Enter no default
  // button: a field passes Enter on unused and it ends up here. A focused
  // button is pressed itself (Cancel stays Cancel), else the default one.
  void keyPressEvent(QKeyEvent* e) override {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier; masking it makes both Enter keys
    // equal, while Shift+Enter and the like still go to the base class.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier) {
      QWidget::keyPressEvent(e);
      return;
    }
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    QPushButton* target = focused ? focused : okButton_.data();
    if (target && target->isEnabled() && target->isVisible()) {
      e->accept();
      target->click();
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    // ActivationChange arrives on losing activation too; the model hears of gaining it.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) form_.Activated();
  }
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // Translation writes the caption without telling the view.
    setWindowTitle(QString::fromStdString(form_.caption));
    QSize want(form_.WidthTwips() / kTwipsPerPixel, form_.HeightTwips() / kTwipsPerPixel);
    adjustSize();
    // The model's size is a lower bound that grows to fit the layout. A form of 3000 x 1500 twips
    // wants 200 x 100 pixels; with a size hint of 240 x 90 it becomes 240 x 100.
    resize(want.expandedTo(sizeHint()).expandedTo(minimumSizeHint()));
    if (QScreen* screen = this->screen()) {
      // Centring uses the final width and height, so it has to follow the resize.
      move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    form_.Activated();
  }

 private:
  LockWindow& form_;
  CommandButton& cancel_;
  ViewBinder binder_;
  // Turns null by itself if the button is destroyed, which keyPressEvent checks before using it.
  QPointer<QPushButton> okButton_;
  int token_ = 0;
  std::vector<std::pair<Control*, int>> menuTokens_;
};

std::unique_ptr<QWidget> EnterPasswordView(frmEnterPassword& f) {
  auto view = std::make_unique<LockWindowView>(f, f.cmdCancel);
  auto* box = new QVBoxLayout(view.get());
  box->addWidget(view->W(f.Label4));
  box->addWidget(view->W(f.txtEnterPassword));
  box->addLayout(view->Buttons(f.cmdOK, f.cmdCancel));
  return view;
}

std::unique_ptr<QWidget> PassDefineView(frmPassDefine& f) {
  auto view = std::make_unique<LockWindowView>(f, f.cmdCancel);
  auto* box = new QVBoxLayout(view.get());
  auto* grid = new QGridLayout;
  int row = 0;
  // The first pair spells out its type so that the list's element type can be deduced; the others
  // convert to it.
  for (auto [label, text] : {std::pair<Label*, TextBox*>{&f.Label4, &f.txtOldPassword},
                             {&f.Label2, &f.txtNewPassword},
                             {&f.Label1, &f.txtVerifyNewPassword}}) {
    grid->addWidget(view->W(*label), row, 0);
    grid->addWidget(view->W(*text), row, 1);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  box->addLayout(grid);
  box->addLayout(view->Buttons(f.cmdOK, f.cmdCancel));
  return view;
}

std::unique_ptr<QWidget> SecurityConfigView(frmSecurityConfig& f) {
  auto view = std::make_unique<LockWindowView>(f, f.cmdCancel);
  auto* box = new QVBoxLayout(view.get());
  auto* bar = new QMenuBar(view.get());
  view->AddMenu(bar, f.mnuPassword, {&f.mnuChangePassword}, false);
  // Only the language entries show a check mark.
  view->AddMenu(bar, f.mnuLanguage, {&f.mnuEnglish, &f.mnuGerman}, true);
  box->setMenuBar(bar);
  box->addWidget(view->W(f.chkEnableSecureInputs));
  box->addWidget(view->W(f.chkDisableBlockedInputs));
  box->addStretch(1);
  box->addLayout(view->Buttons(f.cmdOK, f.cmdCancel));
  return view;
}

}  // namespace

// Callers get the views in a fixed order: enter password, define password, security options. The
// caller owns them and must destroy them before the models in windows.
std::vector<std::unique_ptr<QWidget>> CreateSecurityViews(SecurityWindows& windows) {
  std::vector<std::unique_ptr<QWidget>> views;
  views.push_back(EnterPasswordView(windows.enterPassword));
  views.push_back(PassDefineView(windows.passDefine));
  views.push_back(SecurityConfigView(windows.securityConfig));
  return views;
}

// The view class is private to this source and has no Q_OBJECT, hence dynamic_cast rather than
// qobject_cast. A null view also yields nullptr, and the binder returned lives as long as its
// view.
ViewBinder* SecurityViewBinder(QWidget* view) {
  auto* lock = dynamic_cast<LockWindowView*>(view);
  return lock ? &lock->Binder() : nullptr;
}

}  // namespace mg
