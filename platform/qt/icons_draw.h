#pragma once
// Drawing helpers shared by the picture files. Every motif is drawn in a
// 32 x 32 unit square; callers scale the painter to the size they need.

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <memory>

namespace mg::icons {

// A transparent square pixmap of sizePx with a painter scaled to 32 units.
struct Canvas {
  explicit Canvas(int sizePx);
  QPixmap pixmap;
  QPainter* operator->() { return painter_.get(); }
  QPainter& painter() { return *painter_; }
  // Ends painting; the pixmap is ready.
  QPixmap Done();

 private:
  std::unique_ptr<QPainter> painter_;
};

// A mains plug, prongs up, centred on (cx, cy), about 14 x 18 units.
void DrawPlug(QPainter& p, qreal cx, qreal cy, const QColor& body);
// A battery lying on its side in r, filled to level (0..1) with fill.
void DrawBattery(QPainter& p, const QRectF& r, const QColor& outline, const QColor& fill, qreal level);
// A lightning bolt in r.
void DrawBolt(QPainter& p, const QRectF& r, const QColor& color);
// A rounded badge covering the square, in color with a soft top highlight.
void DrawBadge(QPainter& p, const QColor& color);

}  // namespace mg::icons
