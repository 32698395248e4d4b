#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTest>

#include "onboarding/OnboardingNavigation.h"
#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

class OnboardingBlurTest : public SteadyViewTest {
 protected:
  // Fails the test unless the window draws with OpenGL: on the software renderer no blur shows.
  void expectOpenGL() {
    ASSERT_TRUE(window->rendererInterface());
    EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
  }

  // Columns over which the row's brightness climbs from 10 % to 90 % of its plateau.
  static int riseWidth(const QImage& image, int row, int from, int to) {
    int plateau = 0;
    for (int x = from; x < to; ++x) plateau = std::max(plateau, qGray(image.pixel(x, row)));
    int low = -1;
    int high = -1;
    for (int x = from; x < to; ++x) {
      const int g = qGray(image.pixel(x, row));
      if (low < 0 && g > plateau / 10) low = x;
      if (high < 0 && g >= plateau * 9 / 10) high = x;
    }
    return high - low;
  }
};

TEST_F(OnboardingBlurTest, EvaporationAndRevealBlurWhatTheyHold) {
  QQuickItem* root = showSource(
      "import QtQuick\nimport Nocten.Onboarding\n"
      "Rectangle { color: 'black'\n"
      "  OnbEvaporate { objectName: 'evaporate'; x: 60; y: 60; width: 200; height: 100\n"
      "    Rectangle { anchors.fill: parent; color: 'white' } }\n"
      "  OnbReveal { objectName: 'reveal'; x: 340; y: 60; released: false\n"
      "    Rectangle { width: 200; height: 100; color: 'white' } } }",
      QSize(600, 220));
  ASSERT_TRUE(root);
  expectOpenGL();
  QQuickItem* evaporate = find("evaporate");
  QQuickItem* reveal = find("reveal");

  // At rest: sharp edges (the evaporation at amount 0; the reveal once shown).
  reveal->setProperty("progress", 1.0);
  QImage image = grab(QStringLiteral("onboarding-blur-rest")).convertToFormat(QImage::Format_RGB32);
  EXPECT_LE(riseWidth(image, 110, 30, 160), 1);
  EXPECT_LE(riseWidth(image, 110, 310, 440), 1);

  // Half way: blurred with radius 3.5 and 2 (deviations), faded to half.
  evaporate->setProperty("amount", 0.5);
  reveal->setProperty("progress", 0.5);
  image = grab(QStringLiteral("onboarding-blur-half")).convertToFormat(QImage::Format_RGB32);
  const int evaporating = riseWidth(image, 97, 30, 160);  // the rectangle has risen 13 points
  const int revealing = riseWidth(image, 117, 310, 440);  // and sunk 7
  EXPECT_GE(evaporating, 6);
  EXPECT_LE(evaporating, 14);
  EXPECT_GE(revealing, 3);
  EXPECT_LT(revealing, evaporating);
  // The blur spills past the item's own edges.
  EXPECT_GT(qGray(image.pixel(57, 97)), 10);
}

TEST_F(OnboardingBlurTest, TheBrandBeatBlursAwayBehindThePromise) {
  // Not shown, so that the frames between the chosen moments are not drawn (each costs tens of
  // milliseconds in software GL); a grab draws the window as it would be on screen.
  OnboardingNavigation navigation({}, {}, true, nullptr, OnboardingBeat::brand);
  ASSERT_TRUE(create(QStringLiteral("Nocten/Onboarding/OnboardingView.qml"),
                     {{"navigation", QVariant::fromValue<QObject*>(&navigation)}}, QSize(900, 620)));
  wait(1.45);
  grab(QStringLiteral("onboarding-gl-brand-1.45s"));
  expectOpenGL();
  wait(4.55);
  QQuickItem* greeting = find("greeting");
  const QRect greetingRect = sceneRect(greeting).toAlignedRect().adjusted(-8, -8, 8, 8);
  auto softPixels = [&](const QImage& image) {
    int soft = 0;
    for (int y = greetingRect.top(); y <= greetingRect.bottom(); ++y) {
      for (int x = greetingRect.left(); x <= greetingRect.right(); ++x) {
        const int g = qGray(image.pixel(x, y));
        if (g > 40 && g < 200) ++soft;
      }
    }
    return soft;
  };
  const int sharp =
      softPixels(grab(QStringLiteral("onboarding-gl-brand-6.0s")).convertToFormat(QImage::Format_RGB32));
  navigation.advance(OnboardingBeat::promise);
  wait(0.3);
  const QImage evaporating =
      grab(QStringLiteral("onboarding-gl-brand-evaporating")).convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(softPixels(evaporating), 2 * sharp);
  wait(1.6);
  grab(QStringLiteral("onboarding-gl-promise-1.9s"));
}

}  // namespace
}  // namespace nocten::test
