#pragma once

#include <QAnimationDriver>
#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <QVariantMap>
#include <memory>

#include "tests/support/FindObject.h"
#include "tests/support/Fixture.h"

namespace nocten::test {

// Drives every Qt Quick animation by virtual time: nothing moves until the test advances it.
class AnimationClock : public QAnimationDriver {
 public:
  AnimationClock();
  ~AnimationClock() override;

  // Moves the animations on by `ms`, one 60 Hz frame at a time.
  void advance(int ms);
  // Qt's animation timer counts from the driver's latest start.
  [[nodiscard]] qint64 elapsed() const override { return sinceStart_; }

 protected:
  void start() override;

 private:
  qint64 sinceStart_ = 0;
};

// A view of the app's QML modules in an offscreen window, with the platform doubles, the manual run
// loop and the animation clock installed.
class ViewTest : public PlatformTest {
 protected:
  ViewTest();
  ~ViewTest() override;

  // Creates the view at qrc:/<path> with the given initial properties, sized, in the window, which
  // show() then shows.
  QQuickItem* create(const QString& path, const QVariantMap& properties, QSize size);
  QQuickItem* show(const QString& path, const QVariantMap& properties, QSize size);
  // Creates an item from QML source text (imports included) in the window.
  QQuickItem* showSource(const QByteArray& source, QSize size);

  // The object of that name in the view, among its children or its items.
  template <typename T = QQuickItem>
  T* find(const char* objectName) const {
    T* found = qobject_cast<T*>(findObject(root_, QString::fromLatin1(objectName)));
    EXPECT_NE(found, nullptr) << "no object named " << objectName;
    return found;
  }

  // Deletes the view now, before the objects it reads go.
  void destroyView();

  // Advances the run loop's virtual time and the animations together.
  void wait(double seconds);
  // Renders the window; saves it as <artifacts>/views/<name>.png when a name is given.
  QImage grab(const QString& name = {});

  QQmlEngine engine;
  AnimationClock animations;
  std::unique_ptr<QQuickWindow> window;

 private:
  QQuickItem* place(QObject* object, QSize size, bool visible);
  QQuickItem* root_ = nullptr;
};

// Qt's animation timer counts real time while its driver stands still and hands that gap to the
// next frame, so an animation started before that frame begins with real time already run. This
// fixture keeps the driver running with an animation that outlasts the test and lets one frame take
// up the gap before the view exists, so that every animation runs on virtual time alone.
class SteadyViewTest : public ViewTest {
 protected:
  SteadyViewTest();

 private:
  QVariantAnimation keeper_;
};

// Colours compare by their channels, within what 8-bit storage loses.
void expectColor(const QColor& actual, const QColor& expected);
QColor white(double opacity);

// Where an item's rectangle lies in the window.
QRectF sceneRect(const QQuickItem* item);
// Opacity an item is drawn with: its own times its ancestors'.
double effectiveOpacity(const QQuickItem* item);

}  // namespace nocten::test
