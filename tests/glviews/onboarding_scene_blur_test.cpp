#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSGRendererInterface>

#include "onboarding/OnboardingNavigation.h"
#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

// How soft a picture's shapes are within a box: of the pixels lit above a sixth of the box's
// brightest, the share that stays below five sixths of it. Sharp text is mostly solid; blurred text
// mostly ramps. Fading changes neither.
double softness(const QImage& image, const QRect& box) {
  int brightest = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) brightest = std::max(brightest, qGray(image.pixel(x, y)));
  const int background = 10;
  const double span = brightest - background;
  int lit = 0;
  int ramp = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const double level = (qGray(image.pixel(x, y)) - background) / span;
      if (level <= 1.0 / 6) continue;
      ++lit;
      if (level < 5.0 / 6) ++ramp;
    }
  }
  return lit ? static_cast<double>(ramp) / lit : 0;
}

class HowItWorksBlurTest : public SteadyViewTest {};

TEST_F(HowItWorksBlurTest, APhaseSharpensAsItRisesIntoPlace) {
  auto model = std::make_unique<OnboardingModel>();
  model->setWant(22);
  OnboardingNavigation navigation({}, {}, true, std::move(model), OnboardingBeat::howItWorks);
  // Not shown: a grab draws the window as it would be on screen, without the frames between.
  ASSERT_TRUE(create(QStringLiteral("Nocten/Onboarding/OnboardingView.qml"),
                     {{"navigation", QVariant::fromValue<QObject*>(&navigation)}}, QSize(900, 620)));
  wait(1.2 + 0.016 + 0.15);
  const QImage entering = grab(QStringLiteral("onboarding-gl-howitworks-1-entering"));
  ASSERT_TRUE(window->rendererInterface());
  ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
  auto* clock = qobject_cast<QQuickItem*>(findObject(window->contentItem(), QStringLiteral("clock")));
  ASSERT_TRUE(clock);
  const QRect box = sceneRect(clock).toAlignedRect().adjusted(-10, -14, 10, 24);
  wait(2.0);
  const QImage settled = grab(QStringLiteral("onboarding-gl-howitworks-1"));
  const double sharp = softness(settled.convertToFormat(QImage::Format_RGB32), box);
  const double soft = softness(entering.convertToFormat(QImage::Format_RGB32), box);
  EXPECT_LT(sharp, 0.5);
  EXPECT_GT(soft, sharp + 0.2);

  // The change to the keys, and every phase settled, as the windowed app draws them.
  wait(5.3 - 3.366 + 0.3);
  grab(QStringLiteral("onboarding-gl-howitworks-1to2"));
  const struct {
    double at;
    const char* name;
  } moments[] = {{7.5, "2"}, {12.3, "3-filling"}, {14.5, "3"}, {16.5, "4"}, {18.6, "end"}};
  double now = 5.6;
  for (const auto& m : moments) {
    wait(m.at - now);
    now = m.at;
    grab(QStringLiteral("onboarding-gl-howitworks-%1").arg(QLatin1String(m.name)));
  }
}

TEST_F(HowItWorksBlurTest, TheWordmarksSetAtTwiceTheirSizeAreDrawnAtHalf) {
  OnboardingNavigation navigation({}, {}, true, nullptr, OnboardingBeat::science);
  ASSERT_TRUE(create(QStringLiteral("Nocten/Onboarding/OnboardingView.qml"),
                     {{"navigation", QVariant::fromValue<QObject*>(&navigation)}}, QSize(900, 620)));
  wait(8.5);
  const QImage image = grab(QStringLiteral("onboarding-gl-science")).convertToFormat(QImage::Format_RGB32);
  for (const char* name : {"wordmark UK BIOBANK", "wordmark STANFORD", "wordmark SLEEP"}) {
    auto* mark = qobject_cast<QQuickItem*>(findObject(window->contentItem(), QString::fromLatin1(name)));
    ASSERT_TRUE(mark) << name;
    // Lit at white 50 % within the wordmark's own box, and nothing of it below.
    const QRect box = sceneRect(mark).toAlignedRect();
    int brightest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        brightest = std::max(brightest, qGray(image.pixel(x, y)));
    EXPECT_NEAR(brightest, 0.5 * 255 + 0.5 * 10, 12) << name;
    for (int x = box.left(); x <= box.right(); ++x)
      EXPECT_LT(qGray(image.pixel(x, box.bottom() + 3)), 16) << name;
  }
}

}  // namespace
}  // namespace nocten::test
