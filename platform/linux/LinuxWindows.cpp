#include <xcb/xcb.h>

#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QtScreenList.h"
#include "platform/linux/ScreenGeometry.h"
#include "platform/linux/X11.h"

// After every header that includes Qt.
#include <xcb/xcb.h>

namespace nocten::linux_platform {

namespace {

void postToMainLoop(std::function<void()> action) {
  if (!action || !QCoreApplication::instance()) return;
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// Core Animation's ease-out timing function.
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

// The pixel boundary an edge falls on as the renderer places it: a half-way edge goes to the next
// boundary, so an outline stroked from 3.5 to 60.5 covers the rows 4 to 60.
int pixelEdge(double edge) { return static_cast<int>(std::floor(edge + 0.5)); }

// The pixels the rounded rectangle covers, as the window's shape.
QRegion roundedRegion(const QRectF& rect, double radius) {
  radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
  std::vector<QRect> bands;
  const int top = pixelEdge(rect.top());
  const int bottom = pixelEdge(rect.bottom()) - 1;
  for (int y = top; y <= bottom; ++y) {
    const double centre = y + 0.5;
    const double dy = std::max({rect.top() + radius - centre, centre - (rect.bottom() - radius), 0.0});
    const double inset = dy > 0 ? radius - std::sqrt(std::max(0.0, radius * radius - dy * dy)) : 0.0;
    const int left = pixelEdge(rect.left() + inset);
    const int right = pixelEdge(rect.right() - inset) - 1;
    if (right < left) continue;
    // Rows with the same span make one band.
    if (!bands.empty() && bands.back().left() == left && bands.back().right() == right &&
        bands.back().bottom() == y - 1) {
      bands.back().setBottom(y);
    } else {
      bands.emplace_back(QPoint(left, y), QPoint(right, y));
    }
  }
  QRegion region;
  region.setRects(bands.data(), static_cast<int>(bands.size()));
  return region;
}

// Sends what Qt has queued for the X server (a window's opacity, for one) now, not at the next repaint:
// a compositing manager fades the window only as fast as the changes reach it.
void flushToServer() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 && x11->connection()) xcb_flush(x11->connection());
}

// Without a compositing manager an X window has no per-pixel transparency: its clear parts show black.
bool perPixelAlphaMissing() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 && x11->display() && !compositingManagerRunning(x11->display());
}

// A titled window with the buttons its style asks for; the window manager draws them.
Qt::WindowFlags appWindowFlags(std::uint64_t style) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if (style & WindowStyle::titled) flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (style & WindowStyle::closable) flags |= Qt::WindowCloseButtonHint;
  if (style & WindowStyle::miniaturizable) flags |= Qt::WindowMinimizeButtonHint;
  if (style & WindowStyle::resizable) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

void setStringProperty(xcb_connection_t* connection, xcb_window_t window, const char* name,
                       const char* value) {
  const xcb_atom_t property = internAtom(connection, name);
  const xcb_atom_t type = internAtom(connection, "UTF8_STRING");
  if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                      static_cast<std::uint32_t>(std::strlen(value)), value);
  xcb_flush(connection);
}

}  // namespace

void setDarkThemeVariant(QWindow* window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  setStringProperty(x11->connection(), static_cast<std::uint32_t>(window->winId()), "_GTK_THEME_VARIANT",
                    "dark");
}

std::shared_ptr<QQmlEngine> sharedQmlEngine() {
  static std::weak_ptr<QQmlEngine> current;
  // The application deletes the engine itself when it goes first.
  static QPointer<QQmlEngine> alive;
  if (auto engine = current.lock(); engine && alive) return engine;
  auto* made = new QQmlEngine(QCoreApplication::instance());
  // Our QML modules are compiled into the executable under qrc:/<URI as path>.
  made->addImportPath(QStringLiteral("qrc:/"));
  alive = made;
  std::shared_ptr<QQmlEngine> engine(made, [](QQmlEngine* engine) {
    if (alive == engine) delete engine;
  });
  current = engine;
  return engine;
}

namespace {

const char* levelName(WindowLevel level) {
  switch (level) {
    case WindowLevel::screenSaver:
      return "screenSaver";
    case WindowLevel::floating:
      return "floating";
    case WindowLevel::normal:
      break;
  }
  return "normal";
}

// Runs an action when a QML property's notify signal fires.
class PropertyListener final : public QObject {
  Q_OBJECT

 public:
  explicit PropertyListener(std::function<void()> action) : action_(std::move(action)) {}

  void listen(QObject* object, const char* name) {
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0 || !meta->property(index).hasNotifySignal()) return;
    const int slot = metaObject()->indexOfSlot("changed()");
    QObject::connect(object, meta->property(index).notifySignal(), this, metaObject()->method(slot));
  }

 public Q_SLOTS:
  void changed() { action_(); }

 private:
  std::function<void()> action_;
};

// For end-to-end tests of a night without a display: with NOCTEN_WINDOW_SNAPSHOTS naming a folder,
// each window leaves a picture of its content there once a frame holds the whole view (canvases paint
// a frame or more after the first). The picture is written under a temporary name and renamed into
// place, so that a reader never finds half a file.
void snapshotFirstWholeFrame(QQuickWindow* window, WindowLevel level) {
  const QString folder = qEnvironmentVariable("NOCTEN_WINDOW_SNAPSHOTS");
  if (folder.isEmpty()) return;
  static int sequence = 0;
  QDir().mkpath(folder);
  const QString path =
      QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(++sequence).arg(levelName(level)));
  auto unpainted = std::make_shared<int>(0);
  auto* canvases = new PropertyListener([unpainted] { --*unpainted; });
  canvases->setParent(window);
  for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>()) {
    if (!item->inherits("QQuickCanvasItem")) continue;
    ++*unpainted;
    // Each canvas counts once, at its first paint.
    QObject::connect(item, SIGNAL(painted()), canvases, SLOT(changed()), Qt::SingleShotConnection);
  }
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                           [window, path, once, unpainted, canvases] {
                             if (*unpainted > 0) {
                               window->update();
                               return;
                             }
                             QObject::disconnect(*once);
                             canvases->deleteLater();
                             // Not from inside the frame.
                             QMetaObject::invokeMethod(
                                 window,
                                 [window, path] {
                                   const QString part = path + QStringLiteral(".part");
                                   if (window->grabWindow().save(part, "PNG")) QFile::rename(part, path);
                                 },
                                 Qt::QueuedConnection);
                           });
}

// What the windows of one service share: the QML engine, the modifier state and the stacking guard.
class WindowsShared {
 public:
  // The nightly process must not pay for a QML engine before it blocks: made on first use.
  QQmlEngine* engine() {
    if (!engine_) engine_ = sharedQmlEngine();
    return engine_.get();
  }

  void prepare(const QUrl& source) {
    if (prepared_.contains(source)) return;
    prepared_.insert(source, new QQmlComponent(engine(), source, QQmlComponent::Asynchronous, engine()));
  }

  // Done with once a window has made its own component of the source: the engine keeps the types.
  void releasePrepared(const QUrl& source) { delete prepared_.take(source).data(); }

  // While any window of the screen-saver level is shown: keeps them on top, holds the pointer, and
  // rebuilds a window that another client destroyed (through the action).
  void keepOnTop(QWindow* window, bool onTop, std::function<void(QWindow*)> rebuild = nullptr) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    onTop_.removeAll(window);
    onTop_.removeAll(nullptr);
    if (onTop) onTop_.append(window);
    if (rebuild) rebuild_ = std::move(rebuild);
    if (!onTop) ready_.removeAll(window);
    if (onTop_.isEmpty()) {
      ready_.clear();
      timer_.reset();
      notifier_.reset();
      guard_.reset();  // gives the pointer and the focus back
      return;
    }
    if (!guard_) {
      guard_ = X11StackingGuard::open();
      if (!guard_) return;
      notifier_ = std::make_unique<QSocketNotifier>(guard_->fileDescriptor(), QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { pump(); });
      // Retries the pointer while another client holds it, and runs raises held back by the bound.
      timer_ = std::make_unique<QTimer>();
      timer_->setSingleShot(true);
      QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { tick(); });
    }
    std::vector<unsigned long> ids;
    for (const auto& guarded : onTop_) {
      if (guarded) ids.push_back(static_cast<unsigned long>(guarded->winId()));
    }
    guard_->setGuarded(std::move(ids));
    tick();
  }

  // The window has drawn a frame at full opacity: once all of them have, the plain black that covered
  // the screens until then goes.
  void windowReady(QWindow* window) {
    if (!onTop_.contains(window) || ready_.contains(window)) return;
    ready_.append(window);
    const bool all = std::all_of(onTop_.begin(), onTop_.end(), [this](const QPointer<QWindow>& each) {
      return !each || ready_.contains(each.data());
    });
    if (all && guard_) guard_->dropCover();
  }

  ModifierTracker modifiers;

 private:
  static constexpr int kPointerRetryMs = 100;

  void pump() {
    std::vector<unsigned long> destroyed;
    guard_->processEvents([&](unsigned long id) { destroyed.push_back(id); });
    QList<QWindow*> lost;
    for (const auto& window : onTop_) {
      if (window && std::find(destroyed.begin(), destroyed.end(),
                              static_cast<unsigned long>(window->winId())) != destroyed.end())
        lost.append(window);
    }
    for (QWindow* window : lost) {
      if (rebuild_) rebuild_(window);
    }
    if (guard_) tick();
  }

  void tick() {
    if (!guard_) return;
    guard_->raiseIfDue();
    int next = -1;
    if (!guard_->holdPointer()) next = kPointerRetryMs;
    if (const auto raise = guard_->pendingRaiseInMs()) next = next < 0 ? *raise : std::min(next, *raise);
    if (next >= 0 && !timer_->isActive()) timer_->start(next);
    // The replies of the guard's requests may have brought events in that the socket will not announce.
    if (guard_->hasQueuedEvents()) {
      QMetaObject::invokeMethod(
          notifier_.get(),
          [this] {
            if (guard_) pump();
          },
          Qt::QueuedConnection);
    }
  }

  std::shared_ptr<QQmlEngine> engine_;
  QHash<QUrl, QPointer<QQmlComponent>> prepared_;
  QList<QPointer<QWindow>> onTop_;
  QList<QWindow*> ready_;
  std::unique_ptr<X11StackingGuard> guard_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> timer_;
  std::function<void(QWindow*)> rebuild_;
};

class LinuxWindow;

class QuickWindow final : public QQuickWindow {
 public:
  explicit QuickWindow(LinuxWindow* owner) : owner_(owner) {}
  void detach() { owner_ = nullptr; }
  [[nodiscard]] bool ownerTakesKeys() const;
  [[nodiscard]] LinuxWindow* owner() const { return owner_; }
  [[nodiscard]] bool isHandlingEvent() const { return handling_ > 0; }

 protected:
  // The owner may drop the window from inside one of its events: then it is deleted afterwards.
  bool event(QEvent* event) override {
    ++handling_;
    const bool handled = QQuickWindow::event(event);
    --handling_;
    return handled;
  }
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LinuxWindow* owner_;
  int handling_ = 0;
  bool dragging_ = false;
  QPoint dragOffset_;
};

class LinuxWindow final : public PlatformWindow {
 public:
  LinuxWindow(std::shared_ptr<WindowsShared> shared, const WindowSpec& spec)
      : shared_(std::move(shared)),
        spec_(spec),
        clear_(!spec_.opaque || !spec_.blackBackground),
        window_(new QuickWindow(this)) {
    Qt::WindowFlags flags = Qt::Window;
    switch (spec_.level) {
      case WindowLevel::screenSaver:
        // Override-redirect: no window manager places, decorates or lowers it.
        flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint;
        break;
      case WindowLevel::floating:
        flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        if (!spec_.canBecomeKey) flags |= Qt::WindowDoesNotAcceptFocus;
        break;
      case WindowLevel::normal:
        if (spec_.styleMask != 0) flags = appWindowFlags(spec_.styleMask);
        break;
    }
    if (spec_.ignoresMouseEvents.value_or(false)) flags |= Qt::WindowTransparentForInput;
    window_->setFlags(flags);
    if (clear_) {
      QSurfaceFormat format = window_->requestedFormat();
      format.setAlphaBufferSize(8);
      window_->setFormat(format);
    }
    window_->setColor(spec_.blackBackground ? QColor(Qt::black) : QColor(Qt::transparent));
    if (const auto& rgb = spec_.backgroundColor) window_->setColor(QColor(rgb->red, rgb->green, rgb->blue));
    if (!spec_.title.empty()) window_->setTitle(QString::fromStdString(spec_.title));
    setFrame(spec_.frame);
  }

  ~LinuxWindow() override {
    stopFade();
    delete shapeListener_.data();  // the content may outlive this object until its window goes
    window_->detach();
    shared_->keepOnTop(window_, false);
    window_->hide();
    if (!QCoreApplication::instance()) return;  // the process is going; so is the X connection
    // The engine outlives the window's QML items.
    QObject::connect(window_, &QObject::destroyed, [shared = shared_] {});
    if (window_->isHandlingEvent()) {
      window_->deleteLater();
    } else {
      delete window_;
    }
  }

  void setContent(const QUrl& source, const QVariantMap& properties) override {
    QQmlEngine* engine = shared_->engine();
    // Waits for a load that prepareContent() started.
    QQmlComponent component(engine, source, QQmlComponent::PreferSynchronous);
    shared_->releasePrepared(source);
    if (!component.isReady()) {
      qWarning("%s", qPrintable(component.errorString()));
      return;
    }
    QObject* object = component.createWithInitialProperties(properties);
    if (component.isError()) qWarning("%s", qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
      if (object) qWarning("%s: the root object is no Item", qPrintable(source.toString()));
      delete object;
      return;
    }
    delete root_.data();
    root_ = item;
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    QQuickItem* content = window_->contentItem();
    item->setParent(content);
    item->setParentItem(content);
    // Sized from the window, which knows its size before it is first shown.
    auto fill = [item, window = window_] { item->setSize(QSizeF(window->width(), window->height())); };
    fill();
    QObject::connect(window_, &QWindow::widthChanged, item, fill);
    QObject::connect(window_, &QWindow::heightChanged, item, fill);
    // The view's visible outline, where it declares one, follows its layout.
    delete shapeListener_.data();
    shapeListener_ = new PropertyListener([this] { updateShape(); });
    shapeListener_->setParent(item);
    shapeListener_->listen(item, "windowShape");
    shapeListener_->listen(item, "windowShapeRadius");
    updateShape();
  }

  Size fittingSize() const override {
    if (!root_) return {};
    return {root_->implicitWidth(), root_->implicitHeight()};
  }

  void setFrame(const Rect& frame) override {
    const QRect geometry = toQRect(qtRectFromAppKit(frame, primaryQtGeometry()));
    // The window manager learns that it may not resize the window from its size limits.
    if (spec_.styleMask != 0 && !(spec_.styleMask & WindowStyle::resizable)) {
      window_->setMinimumSize(geometry.size());
      window_->setMaximumSize(geometry.size());
    }
    window_->setGeometry(geometry);
  }

  Rect frame() const override { return appKitRectFromQt(toRect(window_->geometry()), primaryQtGeometry()); }

  void setAlpha(double alpha) override {
    stopFade();
    window_->setOpacity(alpha);
    flushToServer();
  }

  double alpha() const override { return window_->opacity(); }

  void animateAlpha(double to, double duration, std::function<void()> completion) override {
    stopFade();
    fadeCompletion_ = std::move(completion);
    if (duration <= 0) {
      window_->setOpacity(to);
      flushToServer();
      finishFade();
      return;
    }
    auto* animation = new QVariantAnimation(window_);
    animation->setStartValue(window_->opacity());
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(std::lround(duration * 1000.0)));
    animation->setEasingCurve(easeOut());
    QObject::connect(animation, &QVariantAnimation::valueChanged, window_,
                     [window = window_](const QVariant& value) {
                       window->setOpacity(value.toDouble());
                       flushToServer();
                     });
    QObject::connect(animation, &QAbstractAnimation::finished, window_, [this] {
      fade_ = nullptr;
      finishFade();
      reportIfReady();
    });
    fade_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  }

  void makeKeyAndOrderFront() override {
    // A minimised window comes back as it was.
    if (window_->windowStates() & Qt::WindowMinimized) window_->setWindowStates(Qt::WindowNoState);
    orderFrontRegardless();
    if (spec_.canBecomeKey) window_->requestActivate();
  }

  void orderFrontRegardless() override {
    if (!window_->isVisible()) {
      // A compositing manager may have come or gone since the window was last shown.
      if (clear_) {
        shaped_ = perPixelAlphaMissing();
        updateShape();
      }
      if (!shownBefore_) snapshotFirstWholeFrame(window_, spec_.level);
      shownBefore_ = true;
      // Every new native window (a closed one gets a new one) is told the appearance again.
      if (spec_.darkAppearance) {
        window_->create();
        setDarkThemeVariant(window_);
      }
    }
    // Guarded before it is mapped: the focus it is about to take is noted first, and it goes into the
    // overlay without being mapped twice.
    if (spec_.level == WindowLevel::screenSaver) {
      shared_->keepOnTop(window_, true, rebuildDestroyed);
      auto once = std::make_shared<QMetaObject::Connection>();
      *once = QObject::connect(window_, &QQuickWindow::frameSwapped, window_, [this, once] {
        QObject::disconnect(*once);
        reportIfReady();
      });
    }
    window_->show();
    window_->raise();
  }

  // Without a compositing manager the window shows at full opacity whatever its alpha.
  void reportIfReady() {
    if (spec_.level != WindowLevel::screenSaver || !window_->isVisible()) return;
    if ((!fade_ && window_->opacity() >= 1.0) || perPixelAlphaMissing()) shared_->windowReady(window_);
  }

  // Another client destroyed the X window under the QWindow: a new one takes its place at once.
  static void rebuildDestroyed(QWindow* window) {
    auto* quick = static_cast<QuickWindow*>(window);
    LinuxWindow* owner = quick->owner();
    if (!owner) return;
    // Still listed, so that the guard, the pointer and the focus to give back stay as they are.
    window->destroy();
    owner->makeKeyAndOrderFront();
  }

  void orderOut() override {
    // Unguarded first, so that the unmap is not taken for someone else's.
    shared_->keepOnTop(window_, false);
    window_->hide();
  }

  bool isVisible() const override { return window_->isVisible(); }

  void setKeyHandlers(KeyHandlers handlers) override { handlers_ = std::move(handlers); }

  void center() override {
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize size = window_->size();
    // As AppKit does: centred across, and a third of the free height above it rather than half.
    window_->setPosition(available.x() + (available.width() - size.width()) / 2,
                         available.y() + std::max(0, (available.height() - size.height()) / 3));
  }

  void close() override {
    shared_->keepOnTop(window_, false);
    window_->close();
  }

  [[nodiscard]] bool takesKeys() const {
    return handlers_.keyDown || handlers_.keyUp || handlers_.flagsChanged;
  }

  // False when the window has no key handlers and the keys go to its content.
  bool handleKey(const QKeyEvent& event, bool down) {
    if (!takesKeys()) return false;
    const auto code = macKeyCodeForX11(event.nativeScanCode());
    if (!code) return true;
    if (ModifierTracker::isModifierKey(*code)) {
      if (event.isAutoRepeat()) return true;
      deliverPendingRelease();
      ModifierTracker& modifiers = shared_->modifiers;
      const std::uint64_t before = modifiers.flags();
      const std::uint64_t after = modifiers.update(*code, down);
      if (after == before) return true;
      if (auto handler = handlers_.flagsChanged) handler(*code, after);
      return true;
    }
    // Held keys repeat as key downs alone. X repeats a key as a release and a press with the same
    // time; Qt only sees the pair when both have arrived, so a release waits a moment for its press.
    if (!down) {
      if (event.isAutoRepeat()) return true;
      deliverPendingRelease();
      pendingRelease_ = PendingRelease{*code, event.timestamp()};
      const int generation = ++releaseGeneration_;
      QTimer::singleShot(kRepeatPairWait, &keyContext_, [this, generation] {
        if (generation == releaseGeneration_) deliverPendingRelease();
      });
      return true;
    }
    if (pendingRelease_ && pendingRelease_->keyCode == *code &&
        pendingRelease_->timestamp == event.timestamp()) {
      pendingRelease_.reset();
      ++releaseGeneration_;
    } else {
      deliverPendingRelease();
    }
    if (auto handler = handlers_.keyDown) handler(*code);
    return true;
  }

  [[nodiscard]] bool movableByBackground() const { return spec_.movableByBackground; }

 private:
  struct PendingRelease {
    std::uint16_t keyCode;
    ulong timestamp;
  };
  static constexpr int kRepeatPairWait = 30;  // ms

  void deliverPendingRelease() {
    if (!pendingRelease_) return;
    const std::uint16_t code = pendingRelease_->keyCode;
    pendingRelease_.reset();
    if (auto handler = handlers_.keyUp) handler(code);
  }

  void stopFade() {
    if (fade_) {
      fade_->stop();  // deletes it; an interrupted fade still completes, as a replaced layer animation does
      fade_ = nullptr;
    }
    finishFade();
  }

  // Where the window cannot be see-through, it is cut to the outline its content declares in its root
  // item's coordinates (`windowShape`, `windowShapeRadius`), so that the desktop shows around it.
  void updateShape() {
    QRegion shape;
    if (shaped_ && root_) {
      const QRectF outline = root_->property("windowShape").toRectF();
      if (!outline.isEmpty()) shape = roundedRegion(outline, root_->property("windowShapeRadius").toDouble());
    }
    if (shape != window_->mask()) window_->setMask(shape);
  }

  void finishFade() {
    auto completion = std::move(fadeCompletion_);
    fadeCompletion_ = nullptr;
    postToMainLoop(std::move(completion));
  }

  std::shared_ptr<WindowsShared> shared_;
  WindowSpec spec_;
  bool clear_;
  bool shaped_ = false;
  bool shownBefore_ = false;
  QuickWindow* window_;
  QPointer<QQuickItem> root_;
  QPointer<PropertyListener> shapeListener_;
  QPointer<QVariantAnimation> fade_;
  std::function<void()> fadeCompletion_;
  KeyHandlers handlers_;
  std::optional<PendingRelease> pendingRelease_;
  int releaseGeneration_ = 0;
  QObject keyContext_;  // a pending release dies with the window
};

bool QuickWindow::ownerTakesKeys() const { return owner_ && owner_->takesKeys(); }

void QuickWindow::keyPressEvent(QKeyEvent* event) {
  const bool handled = owner_ && owner_->handleKey(*event, true);
  if (handled) {
    event->accept();
    return;
  }
  QQuickWindow::keyPressEvent(event);
}

void QuickWindow::keyReleaseEvent(QKeyEvent* event) {
  const bool handled = owner_ && owner_->handleKey(*event, false);
  if (handled) {
    event->accept();
    return;
  }
  QQuickWindow::keyReleaseEvent(event);
}

// Whether an item that takes mouse presses (a button, a mouse area) lies under the point.
bool pressableItemAt(QQuickItem* item, const QPointF& scenePosition) {
  if (!item->isVisible() || !item->isEnabled()) return false;
  if ((item->acceptedMouseButtons() & Qt::LeftButton) && item->contains(item->mapFromScene(scenePosition)))
    return true;
  const auto children = item->childItems();
  return std::any_of(children.begin(), children.end(),
                     [&](QQuickItem* child) { return pressableItemAt(child, scenePosition); });
}

void QuickWindow::mousePressEvent(QMouseEvent* event) {
  if (owner_ && owner_->movableByBackground() && event->button() == Qt::LeftButton &&
      !pressableItemAt(contentItem(), event->scenePosition())) {
    event->accept();
    if (startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - position();
    return;
  }
  QQuickWindow::mousePressEvent(event);
}

void QuickWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    setPosition(event->globalPosition().toPoint() - dragOffset_);
    event->accept();
    return;
  }
  QQuickWindow::mouseMoveEvent(event);
}

void QuickWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_) {
    dragging_ = false;
    event->accept();
    return;
  }
  QQuickWindow::mouseReleaseEvent(event);
}

}  // namespace

bool windowTakesItsKeys(const QWindow* window) {
  const auto* quick = dynamic_cast<const QuickWindow*>(window);
  return quick && quick->ownerTakesKeys();
}

namespace {

class QtWindows final : public Windows {
 public:
  std::unique_ptr<PlatformWindow> create(const WindowSpec& spec) override {
    return std::make_unique<LinuxWindow>(shared(), spec);
  }

  void prepareContent(const QUrl& source) override { shared()->prepare(source); }

 private:
  const std::shared_ptr<WindowsShared>& shared() {
    if (!shared_) shared_ = std::make_shared<WindowsShared>();
    return shared_;
  }

  std::shared_ptr<WindowsShared> shared_;
};

}  // namespace

std::unique_ptr<Windows> makeWindows() { return std::make_unique<QtWindows>(); }

}  // namespace nocten::linux_platform

#include "LinuxWindows.moc"
