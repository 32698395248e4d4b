#include "tests/views/support/ViewTest.h"

#include <QtQml/qqmlextensionplugin.h>

#include <QDir>
#include <QQmlComponent>

#include "tests/support/Wait.h"

Q_IMPORT_QML_PLUGIN(Nocten_UiPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_LockPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_GuidePlugin)

#if defined(__SANITIZE_ADDRESS__)
// Qt is built without frame pointers, so the fast unwinder cuts a leak's stack inside Qt before
// the frames that the suppressions name (Qt Quick's image cache lives until the process ends).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace nocten::test {

AnimationClock::AnimationClock() { install(); }

AnimationClock::~AnimationClock() { uninstall(); }

void AnimationClock::start() {
  sinceStart_ = 0;
  QAnimationDriver::start();
}

void AnimationClock::advance(int ms) {
  constexpr int kFrame = 16;
  for (int done = 0; done < ms;) {
    const int step = std::min(kFrame, ms - done);
    done += step;
    // Animations start from queued calls.
    QCoreApplication::processEvents();
    if (!isRunning()) continue;
    sinceStart_ += step;
    QAnimationDriver::advance();
  }
}

ViewTest::ViewTest() {
  // A static module's files sit under qrc:/<URI as path>/.
  engine.addImportPath(QStringLiteral("qrc:/"));
  window = std::make_unique<QQuickWindow>();
  window->setColor(Qt::black);
}

ViewTest::~ViewTest() {
  delete root_;
  window.reset();
}

SteadyViewTest::SteadyViewTest() {
  keeper_.setStartValue(0.0);
  keeper_.setEndValue(1.0);
  keeper_.setDuration(24 * 3600 * 1000);
  keeper_.start();
  // The driver starts from queued calls.
  EXPECT_TRUE(waitUntil([this] { return animations.isRunning(); }));
  animations.advance(16);
}

void ViewTest::destroyView() {
  delete root_;
  root_ = nullptr;
}

QQuickItem* ViewTest::place(QObject* object, QSize size, bool visible) {
  delete root_;
  root_ = qobject_cast<QQuickItem*>(object);
  EXPECT_NE(root_, nullptr);
  if (!root_) return nullptr;
  window->resize(size);
  root_->setParentItem(window->contentItem());
  root_->setSize(size);
  if (visible) window->show();
  QCoreApplication::processEvents();
  return root_;
}

QQuickItem* ViewTest::create(const QString& path, const QVariantMap& properties, QSize size) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/") + path));
  EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
  QObject* object = component.createWithInitialProperties(properties);
  EXPECT_TRUE(object) << component.errorString().toStdString();
  if (!object) return nullptr;
  return place(object, size, false);
}

QQuickItem* ViewTest::show(const QString& path, const QVariantMap& properties, QSize size) {
  QQuickItem* item = create(path, properties, size);
  window->show();
  QCoreApplication::processEvents();
  return item;
}

QQuickItem* ViewTest::showSource(const QByteArray& source, QSize size) {
  QQmlComponent component(&engine);
  component.setData(source, QUrl(QStringLiteral("qrc:/test/Source.qml")));
  QObject* object = component.create();
  EXPECT_TRUE(object) << component.errorString().toStdString();
  if (!object) return nullptr;
  return place(object, size, true);
}

void ViewTest::wait(double seconds) {
  constexpr double kStep = 0.016;
  for (double done = 0; done < seconds - 1e-9;) {
    const double step = std::min(kStep, seconds - done);
    loop.advance(step);
    animations.advance(static_cast<int>(step * 1000 + 0.5));
    done += step;
  }
  QCoreApplication::processEvents();
}

QImage ViewTest::grab(const QString& name) {
  QCoreApplication::processEvents();
  QImage image = window->grabWindow();
  if (!name.isEmpty()) {
    const QString dir = QStringLiteral(NOCTEN_ARTIFACTS_DIR "/views");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }
  return image;
}

void expectColor(const QColor& actual, const QColor& expected) {
  const std::string name = actual.name(QColor::HexArgb).toStdString();
  EXPECT_NEAR(actual.redF(), expected.redF(), 0.01) << name;
  EXPECT_NEAR(actual.greenF(), expected.greenF(), 0.01) << name;
  EXPECT_NEAR(actual.blueF(), expected.blueF(), 0.01) << name;
  EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 0.01) << name;
}

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }

QRectF sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

double effectiveOpacity(const QQuickItem* item) {
  double opacity = 1;
  for (; item; item = item->parentItem()) opacity *= item->opacity();
  return opacity;
}

}  // namespace nocten::test
