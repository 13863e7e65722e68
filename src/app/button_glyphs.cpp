/*
 * Draws the three button icons in code: each public function passes a drawing lambda to Glyph,
 * which paints it antialiased on a transparent 24 × 24 pixmap and wraps that in a QIcon.
 * RightArrow gives the arrow path that two of them share.
 */
#include "app/button_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zel {
namespace {

constexpr int kSize = 24;

template <typename Draw>
QIcon Glyph(Draw draw) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  // Painting is ended before the pixmap is handed to QIcon, so the icon gets the finished picture.
  painter.end();
  return QIcon(pixmap);
}

// The shaft is thickness wide and centred on y, and the head is 1.6 × thickness long. For (1.5,
// 13.5, 16, 5), the shaft runs from x 1.5 to 9.5 between y 11 and 16, the head spans y 5.5 to
// 21.5, and the tip is at 17.5.
QPainterPath RightArrow(qreal x, qreal y, qreal length, qreal thickness) {
  QPainterPath arrow;
  const qreal half = thickness / 2, head = thickness * 1.6;
  arrow.moveTo(x, y - half);
  arrow.lineTo(x + length - head, y - half);
  arrow.lineTo(x + length - head, y - head);
  arrow.lineTo(x + length, y);
  arrow.lineTo(x + length - head, y + head);
  arrow.lineTo(x + length - head, y + half);
  arrow.lineTo(x, y + half);
  arrow.closeSubpath();
  return arrow;
}

}  // namespace

QIcon TransferGlyph() {
  return Glyph([](QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(235, 205, 140));
    p.drawRect(QRectF(11.5, 6.5, 11, 14));  // the stock box
    p.setPen(QPen(QColor(0, 90, 0), 1));
    p.setBrush(QColor(40, 170, 40));
    p.drawPath(RightArrow(1.5, 13.5, 16, 5));
  });
}

QIcon NoTransferGlyph() {
  return Glyph([](QPainter& p) {
    p.setPen(QPen(QColor(150, 0, 0), 1));
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The bar is centred at (12, 12), the centre of the disc.
    p.drawRect(QRectF(5, 10, 14, 4));
  });
}

QIcon ExitGlyph() {
  return Glyph([](QPainter& p) {
    p.setPen(QPen(QColor(70, 40, 10), 1.5));
    p.setBrush(QColor(150, 95, 40));
    p.drawRect(QRectF(2.5, 2.5, 11, 19));  // door frame
    p.setBrush(QColor(205, 150, 80));
    QPolygonF leaf;
    leaf << QPointF(2.5, 2.5) << QPointF(9, 5) << QPointF(9, 23) << QPointF(2.5, 21.5);
    p.drawPolygon(leaf);  // the open leaf
    p.setPen(QPen(QColor(0, 60, 140), 1));
    p.setBrush(QColor(30, 110, 220));
    // The tip reaches x 23, one pixel inside the 24-pixel edge.
    p.drawPath(RightArrow(11, 12, 12, 4));
  });
}

}  // namespace zel
