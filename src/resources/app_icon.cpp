// Draws the application icon with QPainter: a blue rounded square with a
// white tag (its chip a dot) and three radio waves beside it.
#include "resources/app_icon.h"

#include "resources/resource_ids.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace resources {

namespace {

QPixmap drawApplicationIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);  // drawn on a 32 x 32 grid

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(5, 10, 12, 16), 2, 2);
  painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
  painter.drawEllipse(QPointF(11, 16), 2.2, 2.2);

  QPen wave(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(wave);
  painter.setBrush(Qt::NoBrush);
  for (int ring = 1; ring <= 3; ++ring) {
    const double radius = 4.0 * ring;
    painter.drawArc(QRectF(17 - radius, 14 - radius, 2 * radius, 2 * radius), -40 * 16, 80 * 16);
  }
  return pixmap;
}

}  // namespace

QIcon LoadIcon(int iconId) {
  if (iconId != IDR_MAINFRAME) return {};
  QIcon icon;
  // Drawn at each size rather than scaled, so that a menu's or a dock's large
  // icon (and the installed PNGs made from this one) stay sharp.
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addPixmap(drawApplicationIcon(size));
  return icon;
}

}  // namespace resources
