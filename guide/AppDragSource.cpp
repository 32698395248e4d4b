#include "guide/AppDragSource.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <memory>

namespace nocten {

namespace {

constexpr auto kFileURLType = "text/uri-list";

// Data given on request: the bundle's file URL for the file-URL type, nothing for any other.
class FileURLMimeData final : public QMimeData {
 public:
  explicit FileURLMimeData(QUrl url) : url_(std::move(url)) {}

  [[nodiscard]] QStringList formats() const override { return {QString::fromLatin1(kFileURLType)}; }
  [[nodiscard]] bool hasFormat(const QString& type) const override {
    return type == QLatin1String(kFileURLType);
  }

 protected:
  [[nodiscard]] QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type != QLatin1String(kFileURLType)) return {};
    return url_.toEncoded() + "\r\n";
  }

 private:
  QUrl url_;
};

}  // namespace

AppDragSource::AppDragSource(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
}

void AppDragSource::setBundleURL(const QUrl& url) {
  if (url == bundleURL_) return;
  bundleURL_ = url;
  emit bundleURLChanged();
}

void AppDragSource::setDragImage(const QImage& image) {
  if (image == dragImage_) return;
  dragImage_ = image;
  emit dragImageChanged();
}

void AppDragSource::setDragging(bool dragging) {
  if (dragging == dragging_) return;
  dragging_ = dragging;
  emit draggingChanged();
}

void AppDragSource::mousePressEvent(QMouseEvent* event) {
  event->accept();
  beginDrag(event->position());
}

void AppDragSource::beginDrag(const QPointF& pressPoint) {
  // The drag belongs to an object of its own: the guide may end, and this item go, while it runs.
  auto owner = std::make_unique<QObject>();
  auto* drag = new QDrag(owner.get());
  drag->setMimeData(new FileURLMimeData(bundleURL_));
  if (!dragImage_.isNull()) {
    drag->setPixmap(QPixmap::fromImage(dragImage_));
    drag->setHotSpot(pressPoint.toPoint());
  }
  QPointer<AppDragSource> self(this);
  setDragging(true);
  // Copy, also when the drop lands in this app.
  const Qt::DropActions operations = Qt::CopyAction;
  if (const auto run = runDrag) {
    run(*drag, operations);
  } else {
    drag->exec(operations, Qt::CopyAction);
  }
  if (!self) return;
  setDragging(false);
  // The platform's drag took the mouse's release; the item holds no grab afterwards.
  ungrabMouse();
}

}  // namespace nocten
