/*
 * Puts one frmMsg model on screen as a window that deletes itself when closed. The constructor
 * builds the widgets through the binder and subscribes to the model; Place then sizes and
 * positions the window before it is shown. A close event is passed to the model, and a model that
 * stops being visible closes the window through Follow. The windows share one count of those
 * alive, which sets how far each new one is shifted.
 */
#include "platform/qt/message_window_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "monitoring/message_windows.h"
#include "platform/qt/view_binder.h"

namespace mg {

namespace {

// A twip is 1/1440 inch, so at 96 dots per inch a pixel is 1440 / 96 = 15 twips.
constexpr int kTwipsPerPixel = 15;
constexpr int kCascadePx = 28;
constexpr int kSlideMs = 500;
int g_cascade = 0;  // open message windows move each new one down and right

class MessageWindowView : public QWidget {
 public:
  explicit MessageWindowView(frmMsg& model)
      : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::Dialog),
        keep_(model.shared_from_this()),
        model_(model),
        binder_(model, this) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(model.caption));
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* text = static_cast<QLabel*>(binder_.Create(model.lblMessage));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A model 6000 twips wide gives the text at least 6000 / 15 - 80 = 320 pixels.
    text->setMinimumWidth(model.WidthTwips() / kTwipsPerPixel - 80);
    QWidget* ok = binder_.Create(model.cmdOK);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* all = new QVBoxLayout(this);
    all->addLayout(row);
    all->addLayout(buttons);
    token_ = model_.Subscribe([this] { Follow(); });
    ++g_cascade;
  }
  ~MessageWindowView() override {
    // The callback captures this, so it must be gone before the object is.
    model_.Unsubscribe(token_);
    --g_cascade;
  }

  void Place() {
    adjustSize();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The constructor has already counted this window, hence the - 1: the first gets step 0, the
    // second 28, the eighth 196, and the ninth starts again at 0.
    const int step = ((g_cascade - 1) % 8) * kCascadePx;
    move(area.center() - QPoint(width() / 2, height() / 2) + QPoint(step, step));
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // A model that is already unloaded caused this close itself and is not asked again.
    if (!model_.Unloaded()) model_.QueryUnload(kUnloadFormControlMenu);
    e->accept();
  }

 private:
  void Follow() {
    if (closing_ || model_.Visible()) return;
    // Set before anything closes, so that further notifications, during the slide too, do not
    // start a second close or animation.
    closing_ = true;
    if (!model_.HideAnimated() || !isVisible()) {
      close();
      return;
    }
    // Slides away from top to bottom, then closes.
    auto* slide = new QPropertyAnimation(this, "geometry", this);
    // The bottom edge stays put while the top comes down: with y 100 and height 200, bottom() is
    // 299 and the window ends as one row there.
    const QRect from = geometry();
    slide->setDuration(kSlideMs);
    slide->setStartValue(from);
    slide->setEndValue(QRect(from.x(), from.bottom(), from.width(), 1));
    connect(slide, &QPropertyAnimation::finished, this, &QWidget::close);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  }

  // The model lives as long as the view: the main window's list may let
  // go of a closed window while it is still sliding away.
  std::shared_ptr<frmMsg> keep_;
  frmMsg& model_;
  // Declared after keep_ and so destroyed before it, while the model is still alive.
  ViewBinder binder_;
  int token_ = 0;
  bool closing_ = false;
};

}  // namespace

QWidget* ShowMessageWindowView(frmMsg& window) {
  auto* view = new MessageWindowView(window);
  view->Place();
  view->show();
  view->raise();  // the latest message on top
  return view;
}

}  // namespace mg
