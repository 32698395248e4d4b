// The windowed app's modal alerts, drawn in Qt Quick in a window of their own. Their view loads with
// the first alert shown, so that no start pays for it.
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickView>
#include <QScreen>
#include <QUrl>
#include <cstdio>

#include "platform/linux/LinuxServices.h"

namespace nocten::linux_platform {

namespace {

// The app's icon, read at the first alert and kept: an uninstall removes the bundle before its last
// alert.
const QImage& appIcon() {
  static const QImage image = [] {
    const QImage read(bundleIconPath());
    // Twice the size it is drawn at.
    return read.isNull() ? read : read.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }();
  return image;
}

// Draws the icon into the view's place for it, there at the first frame.
class AlertIcon final : public QQuickPaintedItem {
 public:
  explicit AlertIcon(QQuickItem* place) : QQuickPaintedItem(place) {
    setSize(place->size());
    setAntialiasing(true);
  }

  void paint(QPainter* painter) override {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), appIcon());
  }
};

class AlertWindow final : public QQuickView {
  Q_OBJECT

 public:
  AlertWindow(QQmlEngine* engine, const Alerts::Alert& alert) : QQuickView(engine, nullptr) {
    QStringList buttons;
    for (const std::string& title : alert.buttons) buttons.append(QString::fromStdString(title));
    if (buttons.isEmpty()) buttons.append(QStringLiteral("OK"));
    buttonCount_ = static_cast<int>(buttons.size());
    // Escape answers as a button titled "Cancel" would, and only such a button.
    cancelIndex_ = static_cast<int>(buttons.indexOf(QStringLiteral("Cancel")));

    setInitialProperties({
        {QStringLiteral("message"), QString::fromStdString(alert.message)},
        {QStringLiteral("informativeText"), QString::fromStdString(alert.informativeText)},
        {QStringLiteral("buttons"), buttons},
        {QStringLiteral("critical"), alert.style == Alerts::Style::critical},
    });
    setResizeMode(QQuickView::SizeRootObjectToView);
    setSource(QUrl(QStringLiteral("qrc:/nocten/platform/AlertView.qml")));
    if (QQuickItem* root = rootObject()) {
      QObject::connect(root, SIGNAL(chosen(int)), this, SLOT(choose(int)));
      const auto children = root->childItems();
      for (QQuickItem* place : children) {
        if (place->objectName() == QLatin1String("icon") && !appIcon().isNull()) new AlertIcon(place);
      }
      // The text's layout may settle after the view is made (fonts still loading): the window follows.
      QObject::connect(root, &QQuickItem::implicitWidthChanged, this, &AlertWindow::fit);
      QObject::connect(root, &QQuickItem::implicitHeightChanged, this, &AlertWindow::fit);
      fit();
    }
    setColor(QColor(10, 10, 11));
    setTitle(QString());
    setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModality(Qt::ApplicationModal);
  }

  [[nodiscard]] bool isReady() const { return rootObject() != nullptr; }

  // Shown over the app's current window, else on the screen, and given the keyboard at once.
  int run() {
    over_ = currentAppWindow();
    setTransientParent(over_);
    place();
    create();
    setDarkThemeVariant(this);
    QObject::connect(this, &QWindow::visibleChanged, &loop_, [this](bool visible) {
      if (!visible) finish(Alerts::aborted);  // closed by the window manager
    });
    show();
    raise();
    requestActivate();
    if (!finished_) loop_.exec();
    QObject::disconnect(this, &QWindow::visibleChanged, &loop_, nullptr);
    hide();
    if (over_ && over_->isVisible()) over_->requestActivate();
    return answer_;
  }

  // Ends the loop; the first answer holds.
  void finish(int answer) {
    if (finished_) return;
    finished_ = true;
    answer_ = answer;
    loop_.exit();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
      if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        finish(0);
        return;
      }
      if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (cancelIndex_ >= 0) finish(cancelIndex_);
        return;
      }
    }
    QQuickView::keyPressEvent(event);
  }

 private Q_SLOTS:
  void choose(int index) {
    if (index >= 0 && index < buttonCount_) finish(index);
  }

 private:
  // The size of the content; not resizable, which the window manager learns from the size limits.
  void fit() {
    const QQuickItem* root = rootObject();
    const QSize size(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
    if (size == this->size() && size == minimumSize()) return;
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    if (placed_) place();
  }

  // Centred over the app's window, a third of the free height above it, as AppKit centres a window;
  // without one, so on the screen.
  void place() {
    placed_ = true;
    QRect area;
    if (over_) {
      area = over_->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
      area = screen->availableGeometry();
    }
    setPosition(area.x() + (area.width() - width()) / 2,
                area.y() + std::max(0, (area.height() - height()) / 3));
  }

  QPointer<QWindow> over_;
  bool placed_ = false;
  QEventLoop loop_;
  int buttonCount_ = 0;
  int cancelIndex_ = -1;
  int answer_ = Alerts::aborted;
  bool finished_ = false;
};

class QuickAlerts final : public Alerts {
 public:
  int runModal(const Alert& alert) override {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      std::fprintf(stderr, "Nocten: no alert can be shown here: %s\n", alert.message.c_str());
      return aborted;
    }
    // Kept from the first alert on, as the app's windows keep theirs.
    if (!engine_) engine_ = sharedQmlEngine();
    QQmlEngine* engine = engine_.get();
    AlertWindow window(engine, alert);
    if (!window.isReady()) {
      for (const QQmlError& error : window.errors()) qWarning("%s", qPrintable(error.toString()));
      return aborted;
    }
    // An alert run from inside another one is the one that an abort ends.
    QPointer<AlertWindow> outer = running_;
    running_ = &window;
    const int answer = window.run();
    running_ = outer;
    return answer;
  }

  void abortModal() override {
    if (AlertWindow* window = running_.data()) window->finish(aborted);
  }

 private:
  std::shared_ptr<QQmlEngine> engine_;
  QPointer<AlertWindow> running_;
};

}  // namespace

bool isAlertWindow(const QWindow* window) { return dynamic_cast<const AlertWindow*>(window) != nullptr; }

std::unique_ptr<Alerts> makeAlerts() { return std::make_unique<QuickAlerts>(); }

}  // namespace nocten::linux_platform

#include "LinuxAlerts.moc"
