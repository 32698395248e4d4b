#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <map>

#include "platform/linux/LinuxServices.h"
#include "platform/linux/QtScreenList.h"
#include "platform/linux/ScreenGeometry.h"

namespace nocten::linux_platform {

QList<QScreen*> orderedScreens() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  QList<QScreen*> screens = QGuiApplication::screens();
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  return screens;
}

Rect primaryQtGeometry() {
  const auto screens = orderedScreens();
  return screens.isEmpty() ? Rect{} : toRect(screens.front()->geometry());
}

Rect toRect(const QRect& rect) {
  return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

QRect toQRect(const Rect& rect) {
  const auto left = std::lround(rect.x);
  const auto top = std::lround(rect.y);
  return QRect(int(left), int(top), int(std::lround(rect.maxX()) - left),
               int(std::lround(rect.maxY()) - top));
}

namespace {

std::vector<QtScreenGeometry> qtGeometries(const QList<QScreen*>& screens) {
  std::vector<QtScreenGeometry> result;
  for (QScreen* screen : screens) {
    result.push_back(
        {toRect(screen->geometry()), toRect(screen->availableGeometry()), screen->name().toStdString()});
  }
  return result;
}

std::vector<Screen> numberedScreens(const QList<QScreen*>& screens) {
  auto result = appKitScreens(qtGeometries(screens));
  for (std::size_t i = 0; i < result.size(); ++i) result[i].displayNumber = displayNumberAt(qsizetype(i));
  return result;
}

class QtScreens final : public Screens {
 public:
  std::vector<Screen> screens() const override { return numberedScreens(orderedScreens()); }

  std::optional<Screen> mainScreen() const override {
    const auto screens = orderedScreens();
    if (screens.isEmpty()) return std::nullopt;
    QScreen* main = screens.front();
    if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus->screen()) main = focus->screen();
    const auto all = numberedScreens(screens);
    return all[static_cast<size_t>(screens.indexOf(main))];
  }

  int addChangeObserver(std::function<void()> action) override {
    hookUp();
    observers_[++lastId_] = std::move(action);
    return lastId_;
  }

  void removeObserver(int id) override { observers_.erase(id); }

 private:
  void hookUp() {
    if (context_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    context_ = std::make_unique<QObject>();
    auto* app = qGuiApp;
    QObject::connect(app, &QGuiApplication::screenAdded, context_.get(), [this](QScreen* screen) {
      watch(screen);
      changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context_.get(), [this] { changed(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, context_.get(), [this] { changed(); });
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  }

  void watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, context_.get(), [this] { changed(); });
    QObject::connect(screen, &QScreen::availableGeometryChanged, context_.get(), [this] { changed(); });
  }

  // A plug or a resolution change often brings several signals at once: one notification for them.
  void changed() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
          pending_ = false;
          auto copy = observers_;
          for (auto& [id, action] : copy) {
            if (observers_.count(id)) action();
          }
        },
        Qt::QueuedConnection);
  }

  std::unique_ptr<QObject> context_;
  std::map<int, std::function<void()>> observers_;
  int lastId_ = 0;
  bool pending_ = false;
};

}  // namespace

std::unique_ptr<Screens> makeScreens() { return std::make_unique<QtScreens>(); }

}  // namespace nocten::linux_platform
