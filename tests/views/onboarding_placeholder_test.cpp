#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

class StandInHandOver : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void complete() { ++completions; }
  int completions = 0;
};

class OnboardingPlaceholderTest : public ViewTest {
 protected:
  ~OnboardingPlaceholderTest() override { destroyView(); }
  StandInHandOver handOver;
};

TEST_F(OnboardingPlaceholderTest, ItsButtonCompletesTheOnboarding) {
  ASSERT_TRUE(show(QStringLiteral("Nocten/Ui/OnboardingPlaceholder.qml"),
                   {{"handOver", QVariant::fromValue<QObject*>(&handOver)}}, QSize(900, 620)));
  grab("onboarding-placeholder");
  QQuickItem* button = find("getStartedButton");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(button).center().toPoint());
  QCoreApplication::processEvents();
  EXPECT_EQ(handOver.completions, 1);
}

}  // namespace
}  // namespace nocten::test

#include "onboarding_placeholder_test.moc"
