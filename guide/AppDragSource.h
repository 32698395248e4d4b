#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <functional>

class QDrag;

namespace nocten {

// The drag behind the guide's app row: a press starts a drag of the bundle's file URL, offered as a
// copy, with the row's picture as its image; the row is hidden while the drag runs.
class AppDragSource : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl bundleURL READ bundleURL WRITE setBundleURL NOTIFY bundleURLChanged)
  // The row as it was last drawn, for the drag image (the view keeps it current).
  Q_PROPERTY(QImage dragImage READ dragImage WRITE setDragImage NOTIFY dragImageChanged)
  Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

 public:
  explicit AppDragSource(QQuickItem* parent = nullptr);

  [[nodiscard]] QUrl bundleURL() const { return bundleURL_; }
  void setBundleURL(const QUrl& url);
  [[nodiscard]] QImage dragImage() const { return dragImage_; }
  void setDragImage(const QImage& image);
  [[nodiscard]] bool dragging() const { return dragging_; }

  // Starts the drag as a press at that point of the item would; returns when it has ended.
  void beginDrag(const QPointF& pressPoint);

  // Runs the drag offering those operations; by default QDrag::exec, the platform's drag with its own
  // event loop.
  std::function<Qt::DropAction(QDrag&, Qt::DropActions)> runDrag;

 signals:
  void bundleURLChanged();
  void dragImageChanged();
  void draggingChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void setDragging(bool dragging);

  QUrl bundleURL_;
  QImage dragImage_;
  bool dragging_ = false;
};

}  // namespace nocten
