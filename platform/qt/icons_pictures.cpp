/*
 * Composes the program's pictures from the shared motifs and some shapes of its own.
 * ImageListPicture turns a list name and index into one drawing function, and WindowIconPicture
 * collects the about picture in several sizes. Each drawing function makes its own Canvas and
 * returns a finished pixmap, so no state is kept between calls.
 */
#include "platform/qt/icons_pictures.h"

#include <QPainterPath>

#include "platform/qt/icons_draw.h"

namespace mg {

namespace {

using icons::Canvas;

const QColor kInk(0x2d, 0x3e, 0x50);
const QColor kGreen(0x2e, 0xa0, 0x4f);
const QColor kRed(0xc6, 0x3b, 0x2f);
const QColor kBlue(0x2f, 0x74, 0xc0);
const QColor kAmber(0xe0, 0x9a, 0x1b);

// imgList1616: the connection picture of the status bar.
QPixmap Connection(bool connected, int size) {
  Canvas c(size);
  QPainter& p = c.painter();
  icons::DrawPlug(p, 16, 17, connected ? kGreen : QColor(0x8a, 0x8f, 0x96));
  // The red stroke comes after the plug so that it lies across it.
  if (!connected) {
    p.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(26, 26));
  }
  return c.Done();
}

QPixmap BatteryPicture(int size) {
  Canvas c(size);
  icons::DrawBattery(c.painter(), QRectF(2, 8, 28, 16), kInk, kGreen, 0.7);
  // The green fill ends near x = 18.6 and the bolt spans about 11.1 to 17.9, so the white bolt
  // stands wholly on green.
  icons::DrawBolt(c.painter(), QRectF(10, 9, 9, 14), QColor(Qt::white));
  return c.Done();
}

QPixmap InfoPicture(int size) {
  Canvas c(size);
  QPainter& p = c.painter();
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(2, 2, 28, 28));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(14, 7, 4, 4));
  p.drawRoundedRect(QRectF(14, 13, 4, 12), 1.5, 1.5);
  return c.Done();
}

// A serial connector (nine pins in a trapezoid shell).
QPixmap PortPicture(int size) {
  Canvas c(size);
  QPainter& p = c.painter();
  QPainterPath shell;
  shell.moveTo(3, 9);
  shell.lineTo(29, 9);
  shell.lineTo(25, 23);
  shell.lineTo(7, 23);
  shell.closeSubpath();
  p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xd5, 0xdb, 0xe1));
  p.drawPath(shell);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  // Five pins at x = 8 to 24 and four at 10 to 22: the lower row is shifted by half a step, as the
  // shell narrows downwards.
  for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(8 + i * 4, 13.5), 1.3, 1.3);
  for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(10 + i * 4, 18.5), 1.3, 1.3);
  return c.Done();
}

// Three sliders: the settings of the UPS.
QPixmap SettingsPicture(int size) {
  Canvas c(size);
  QPainter& p = c.painter();
  // The knobs' x positions, one per slider; the lines lie at y = 8, 16 and 24, and each knob is
  // drawn after its line to cover it.
  const qreal knobs[] = {10, 21, 14};
  for (int i = 0; i < 3; ++i) {
    qreal y = 8 + i * 8;
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, y), QPointF(28, y));
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(i == 1 ? kAmber : kBlue);
    p.drawEllipse(QPointF(knobs[i], y), 3.5, 3.5);
  }
  return c.Done();
}

// A chip with an arrow into it: new firmware.
QPixmap UpgradePicture(int size) {
  Canvas c(size);
  QPainter& p = c.painter();
  p.setPen(QPen(kInk, 1.6));
  // The legs run from y = 15 to 30 and are drawn first; the chip body then hides 17 to 28, which
  // leaves two units showing above and below.
  for (int i = 0; i < 4; ++i) {
    qreal x = 10 + i * 4;
    p.drawLine(QPointF(x, 15), QPointF(x, 30));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawRoundedRect(QRectF(7, 17, 18, 11), 2, 2);
  p.setBrush(kGreen);
  QPainterPath arrow;
  // The tip at (16, 15) ends two units above the chip body, between the legs at x = 14 and 18.
  arrow.moveTo(13, 2);
  arrow.lineTo(19, 2);
  arrow.lineTo(19, 8);
  arrow.lineTo(23, 8);
  arrow.lineTo(16, 15);
  arrow.lineTo(9, 8);
  arrow.lineTo(13, 8);
  arrow.closeSubpath();
  p.drawPath(arrow);
  return c.Done();
}

// The about picture: a UPS tower with its status window and a plug.
QPixmap AboutPicture(int size) {
  Canvas c(size);
  QPainter& p = c.painter();
  QLinearGradient g(0, 0, 32, 0);
  g.setColorAt(0, QColor(0x4a, 0x5a, 0x6c));
  g.setColorAt(1, QColor(0x2a, 0x36, 0x44));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(6, 2, 20, 28), 3, 3);
  p.setBrush(QColor(0x9f, 0xe0, 0xa8));
  p.drawRoundedRect(QRectF(9, 5, 14, 6), 1, 1);
  icons::DrawBattery(p, QRectF(10, 6, 12, 4), QColor(0x1d, 0x6b, 0x33), QColor(0x1d, 0x6b, 0x33), 0.0);
  icons::DrawBolt(p, QRectF(11, 14, 10, 13), kAmber);
  return c.Done();
}

// The logo: a shield with the bolt.
QPixmap LogoPicture(int size) {
  Canvas c(size);
  QPainter& p = c.painter();
  QPainterPath shield;
  shield.moveTo(16, 1.5);
  shield.lineTo(28, 6);
  // The left side mirrors the right about x = 16: control points at 28 and 4, both curves meeting
  // in the point at the bottom.
  shield.quadTo(28, 22, 16, 30.5);
  shield.quadTo(4, 22, 4, 6);
  shield.closeSubpath();
  QLinearGradient g(0, 0, 0, 32);
  g.setColorAt(0, kBlue.lighter(120));
  g.setColorAt(1, kBlue.darker(130));
  p.setPen(QPen(kBlue.darker(160), 1));
  p.setBrush(g);
  p.drawPath(shield);
  icons::DrawBolt(p, QRectF(10, 7, 12, 18), QColor(0xff, 0xd5, 0x4f));
  return c.Done();
}

}  // namespace

// The name is compared exactly, including case. An index outside a known list's range falls
// through to the transparent picture at the end, so the caller gets a pixmap of the size asked for
// in that case too.
QPixmap ImageListPicture(const std::string& list, int index, int sizePx) {
  if (list == "imgList1616" && (index == 1 || index == 2)) return Connection(index == 2, sizePx);
  if (list == "imgListIcon3232") {
    switch (index) {
      case 1: return BatteryPicture(sizePx);
      case 2: return InfoPicture(sizePx);
      case 3: return PortPicture(sizePx);
      case 4: return SettingsPicture(sizePx);
      case 5: return UpgradePicture(sizePx);
    }
  }
  if (list == "imgListAboutBox") {
    if (index == 1) return AboutPicture(sizePx);
    if (index == 2) return LogoPicture(sizePx);
  }
  QPixmap empty(sizePx, sizePx);
  // A new pixmap's contents are undefined until it is filled.
  empty.fill(Qt::transparent);
  return empty;
}

QIcon WindowIconPicture() {
  QIcon icon;
  // QIcon does not enlarge a pixmap, so 64 pixels is the largest size this icon can supply.
  for (int s : {16, 24, 32, 48, 64}) icon.addPixmap(AboutPicture(s));
  return icon;
}

}  // namespace mg
