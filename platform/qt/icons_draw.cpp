/*
 * Draws the motifs that the picture code combines. A Canvas supplies a transparent pixmap and a
 * painter scaled to 32 units; the Draw functions paint on it in call order, later ones on top, and
 * Done hands the result over. Each Draw function saves and restores the painter, so the caller's
 * pen and brush survive the call.
 */
#include "platform/qt/icons_draw.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>

namespace mg::icons {

Canvas::Canvas(int sizePx) : pixmap(sizePx, sizePx) {
  pixmap.fill(Qt::transparent);
  painter_ = std::make_unique<QPainter>(&pixmap);
  painter_->setRenderHint(QPainter::Antialiasing);
  // At 16 pixels the factor is 0.5, so a pen 2 units wide covers one pixel.
  painter_->scale(sizePx / 32.0, sizePx / 32.0);
}

// Ends the painter before the pixmap is copied out; nothing more can be drawn through this canvas
// afterwards.
QPixmap Canvas::Done() {
  painter_->end();
  return pixmap;
}

void DrawPlug(QPainter& p, qreal cx, qreal cy, const QColor& body) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  // Prongs.
  p.drawRoundedRect(QRectF(cx - 4.5, cy - 9, 2.6, 6), 1, 1);
  p.drawRoundedRect(QRectF(cx + 1.9, cy - 9, 2.6, 6), 1, 1);
  // Body, narrowing into the cable.
  QPainterPath path;
  path.moveTo(cx - 7, cy - 3.5);
  path.lineTo(cx + 7, cy - 3.5);
  path.lineTo(cx + 7, cy + 1);
  path.quadTo(cx + 7, cy + 5.5, cx + 2, cy + 6);
  path.lineTo(cx - 2, cy + 6);
  path.quadTo(cx - 7, cy + 5.5, cx - 7, cy + 1);
  path.closeSubpath();
  p.drawPath(path);
  p.drawRect(QRectF(cx - 1.3, cy + 5.5, 2.6, 4));
  p.restore();
}

void DrawBattery(QPainter& p, const QRectF& r, const QColor& outline, const QColor& fill, qreal level) {
  p.save();
  const qreal nub = r.width() * 0.08;
  QRectF body(r.left(), r.top(), r.width() - nub, r.height());
  QPen pen(outline, 2);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 2.5, 2.5);
  p.setPen(Qt::NoPen);
  p.setBrush(outline);
  p.drawRoundedRect(QRectF(body.right(), r.center().y() - r.height() * 0.2, nub, r.height() * 0.4), 1, 1);
  QRectF inner = body.adjusted(3.5, 3.5, -3.5, -3.5);
  // For r 28 units wide the nub takes 2.24 and the body 25.76, which leaves 18.76 inside; level
  // 0.7 fills 13.13 of it. The clamp keeps a level outside 0 to 1 within the outline.
  inner.setWidth(inner.width() * std::clamp(level, 0.0, 1.0));
  p.setBrush(fill);
  p.drawRoundedRect(inner, 1, 1);
  p.restore();
}

void DrawBolt(QPainter& p, const QRectF& r, const QColor& color) {
  p.save();
  QPainterPath bolt;
  // Maps fractions of r to points, so the bolt stretches with its rectangle.
  auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
  bolt.moveTo(at(0.62, 0.0));
  bolt.lineTo(at(0.12, 0.56));
  bolt.lineTo(at(0.46, 0.56));
  bolt.lineTo(at(0.34, 1.0));
  bolt.lineTo(at(0.88, 0.40));
  bolt.lineTo(at(0.54, 0.40));
  bolt.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(bolt);
  p.restore();
}

void DrawBadge(QPainter& p, const QColor& color) {
  p.save();
  // The gradient runs over the canvas's full 32 units, not over the shape's own bounds.
  QLinearGradient g(0, 0, 0, 32);
  g.setColorAt(0, color.lighter(125));
  g.setColorAt(1, color.darker(115));
  p.setPen(QPen(color.darker(140), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
  p.restore();
}

}  // namespace mg::icons
