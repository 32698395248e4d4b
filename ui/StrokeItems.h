#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickPaintedItem>

class QPainter;

namespace nocten {

// Line drawings stroked with a painter: the few shapes the views draw, without a shapes module to
// load before the first frame.
class StrokeItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit StrokeItem(QQuickItem* parent = nullptr);

  [[nodiscard]] QColor color() const { return color_; }
  void setColor(const QColor& color);

 signals:
  void colorChanged();

 private:
  QColor color_ = Qt::white;
};

// The product mark: an open ring in `color`, sized from the smaller side of the item and centred in
// it. `trim` is how much of the circle is drawn; the mark itself keeps 0.8167 of it.
class NoctenMark : public StrokeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal trim READ trim WRITE setTrim NOTIFY trimChanged)

 public:
  explicit NoctenMark(QQuickItem* parent = nullptr);

  [[nodiscard]] qreal trim() const { return trim_; }
  void setTrim(qreal trim);
  void paint(QPainter* painter) override;

 signals:
  void trimChanged();

 private:
  qreal trim_ = 0.8167;
};

// A menu button's up and down chevrons, in a 16 × 16 box.
class MenuChevrons : public StrokeItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  using StrokeItem::StrokeItem;
  void paint(QPainter* painter) override;
};

}  // namespace nocten
