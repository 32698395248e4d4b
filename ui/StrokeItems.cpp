#include "ui/StrokeItems.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace nocten {

StrokeItem::StrokeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void StrokeItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  emit colorChanged();
}

NoctenMark::NoctenMark(QQuickItem* parent) : StrokeItem(parent) {}

void NoctenMark::setTrim(qreal trim) {
  if (trim == trim_) return;
  trim_ = trim;
  update();
  emit trimChanged();
}

void NoctenMark::paint(QPainter* painter) {
  if (trim_ <= 0) return;
  // Diameter on the centre line of the stroke; with the stroke the ring fills 94 % of the side.
  const qreal side = std::min(width(), height());
  const qreal diameter = side * 0.94 / 1.2778;
  const QRectF ring((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
  // From 78° below the rightmost point, clockwise on screen (the painter's angles run the other way).
  QPainterPath path;
  path.arcMoveTo(ring, -78);
  path.arcTo(ring, -78, -std::min<qreal>(trim_, 1) * 360);
  QPen pen(color(), diameter * 0.2778, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->strokePath(path, pen);
}

void MenuChevrons::paint(QPainter* painter) {
  QPainterPath path;
  path.moveTo(5, 6.5);
  path.lineTo(8, 3.5);
  path.lineTo(11, 6.5);
  path.moveTo(5, 9.5);
  path.lineTo(8, 12.5);
  path.lineTo(11, 9.5);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->strokePath(path, QPen(color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace nocten
