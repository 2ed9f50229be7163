/*
 * Draws two small controls on plain QWidgets. The up-down pair turns clicks of its two buttons
 * into one signed signal and keeps no value itself. The lamp's setters store state and request a
 * repaint; its diameter acts only through the size hint, since painting fits the circle to the
 * actual widget size.
 */
#include "platform/qt/view_widgets.h"

#include <QPainter>
#include <QRadialGradient>
#include <QToolButton>
#include <QVBoxLayout>

namespace mg {

UpDownWidget::UpDownWidget(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);  // the buddy keeps the focus, as with the classic control
    // Each arrow takes half the height of the buddy beside it, however small.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    b->setFixedWidth(16);
    box->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { emit Stepped(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { emit Stepped(-1); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UpDownWidget::sizeHint() const { return {16, 24}; }

LedWidget::LedWidget(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedWidget::SetColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  update();
}

void LedWidget::SetDiameter(int px) {
  diameter_ = px;
  // The layout must ask for the size hint again; a repaint alone would keep the old circle.
  updateGeometry();
  update();
}

void LedWidget::SetRim(int px) {
  rim_ = px;
  update();
}

QColor LedWidget::ShownColor() const {
  // Qt sets this attribute on a widget disabled by its own call, not through its parent, so
  // isEnabled() would not do here.
  return testAttribute(Qt::WA_ForceDisabled) ? QColor(Qt::gray) : color_;
}

QSize LedWidget::sizeHint() const { return {diameter_ + 2, diameter_ + 2}; }

void LedWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Undoes the hint's 2 pixel margin: diameter 15 gives a 17 pixel widget and d = 15.
  const qreal d = std::min(width(), height()) - 2;
  QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  QRadialGradient g(r.center() - QPointF(d / 5, d / 5), d * 0.7);
  const QColor fill = ShownColor();
  g.setColorAt(0, fill.lighter(160));
  g.setColorAt(1, fill);
  p.setPen(QPen(fill.darker(170), rim_));
  p.setBrush(g);
  // The pen straddles the outline, so insetting by half the rim keeps its outer edge within d.
  p.drawEllipse(r.adjusted(rim_ / 2.0, rim_ / 2.0, -rim_ / 2.0, -rim_ / 2.0));
}

}  // namespace mg
