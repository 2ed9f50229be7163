// The tray icon: a rounded badge whose colour and motif tell the state at
// a glance, also at 16 pixels: the plug for the connection's four states,
// the battery for the mains failure and the critical state, the power
// symbol for the shutdown.
#include <QPainterPath>

#include "platform/qt/icons_draw.h"
#include "platform/qt/icons_pictures.h"

namespace mg {

namespace {

QPixmap TrayPixmap(int icon, int size) {
  icons::Canvas c(size);
  QPainter& p = c.painter();
  const QColor white(Qt::white);
  switch (icon) {
    case 1:  // started, or connected without monitoring
      icons::DrawBadge(p, QColor(0x2f, 0x74, 0xc0));
      icons::DrawPlug(p, 16, 16, white);
      break;
    case 3:  // connected and monitoring: the plug with a live bolt
      icons::DrawBadge(p, QColor(0x2e, 0xa0, 0x4f));
      icons::DrawPlug(p, 13, 16, white);
      icons::DrawBolt(p, QRectF(19, 3, 10, 15), QColor(0xff, 0xe0, 0x66));
      break;
    case 4: {  // boot loader: waiting for firmware (an arrow into a chip)
      icons::DrawBadge(p, QColor(0xe0, 0x9a, 0x1b));
      p.setPen(Qt::NoPen);
      p.setBrush(white);
      p.drawRoundedRect(QRectF(8, 19, 16, 8), 1.5, 1.5);
      QPainterPath arrow;
      arrow.moveTo(13.5, 4);
      arrow.lineTo(18.5, 4);
      arrow.lineTo(18.5, 10);
      arrow.lineTo(22, 10);
      arrow.lineTo(16, 17);
      arrow.lineTo(10, 10);
      arrow.lineTo(13.5, 10);
      arrow.closeSubpath();
      p.drawPath(arrow);
      break;
    }
    case 5:  // mains failed: running on the battery
      icons::DrawBadge(p, QColor(0xe0, 0x7b, 0x1b));
      icons::DrawBattery(p, QRectF(5, 9, 22, 14), white, white, 0.6);
      break;
    case 6: {  // critical: an all but empty battery under a warning mark
      icons::DrawBadge(p, QColor(0xc6, 0x28, 0x28));
      icons::DrawBattery(p, QRectF(5, 15, 22, 13), white, white, 0.15);
      p.setPen(Qt::NoPen);
      p.setBrush(white);
      p.drawRoundedRect(QRectF(14.2, 3, 3.6, 7.5), 1.5, 1.5);
      p.drawEllipse(QRectF(14.3, 11, 3.4, 3.2));
      break;
    }
    case 7: {  // the computer is being shut down: the power symbol
      icons::DrawBadge(p, QColor(0x6a, 0x1b, 0x9a));
      QPen pen(white, 3.2, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // The ring, open at the top where the bar stands.
      p.drawArc(QRectF(7.5, 8, 17, 17), 120 * 16, 300 * 16);
      p.drawLine(QPointF(16, 5.5), QPointF(16, 15));
      break;
    }
    default:  // 2: not connected
      icons::DrawBadge(p, QColor(0x7d, 0x84, 0x8c));
      icons::DrawPlug(p, 16, 16, white);
      p.setPen(QPen(QColor(0xd9, 0x3a, 0x2b), 3.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7, 7), QPointF(25, 25));
      break;
  }
  return c.Done();
}

}  // namespace

QIcon TrayIconPicture(int icon) {
  QIcon result;
  for (int s : {16, 22, 24, 32, 48, 64}) result.addPixmap(TrayPixmap(icon, s));
  return result;
}

}  // namespace mg
