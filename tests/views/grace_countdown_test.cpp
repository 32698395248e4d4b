#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>

#include "tests/views/support/StandIns.h"
#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

QColor withAlpha(QColor color, double factor) {
  color.setAlphaF(static_cast<float>(color.alphaF() * factor));
  return color;
}

const QColor kWhite60 = QColor::fromRgbF(1, 1, 1, 0.6f);
const QColor kOrange = QColor::fromRgb(255, 159, 10);
const QColor kRed = QColor::fromRgb(255, 69, 58);

class GraceCountdownTest : public ViewTest {
 protected:
  QQuickItem* showPill() {
    return show(QStringLiteral("Nocten/Lock/GraceCountdownView.qml"),
                {{"screenManager", QVariant::fromValue<QObject*>(&screen)}}, QSize(260, 90));
  }

  double progress() { return find("graceArc")->property("progress").toDouble(); }

  StandInScreenManager screen;
};

TEST_F(GraceCountdownTest, ColourTextAndRingFollowTheSecondsLeft) {
  struct Row {
    int seconds;
    QColor colour;
    const char* text;
  };
  const Row rows[] = {
      {300, kWhite60, "5:00 remaining"}, {61, kWhite60, "1:01 remaining"}, {60, kOrange, "1:00 remaining"},
      {59, kOrange, "59s remaining"},    {31, kOrange, "31s remaining"},   {30, kRed, "30s remaining"},
      {0, kRed, "0s remaining"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    screen.update([&](auto& s) {
      s.graceTotal = 300;
      s.graceSecondsRemaining = row.seconds;
    });
    ASSERT_TRUE(showPill());
    EXPECT_EQ(find("graceText")->property("text").toString(), row.text);
    expectColor(find("graceArc")->property("color").value<QColor>(), row.colour);
    expectColor(find("pillOutline")->property("border").value<QObject*>()->property("color").value<QColor>(),
                withAlpha(row.colour, 0.3));
    EXPECT_NEAR(progress(), row.seconds / 300.0, 1e-9);
    EXPECT_EQ(find("graceArc")->isVisible(), row.seconds > 0);
    EXPECT_EQ(find("pill")->height(), 56);
    EXPECT_NEAR(find("pill")->width(), 20 + 28 + 12 + find("graceText")->width() + 20, 1e-6);
    grab(QStringLiteral("grace-%1").arg(row.seconds));
  }
}

TEST_F(GraceCountdownTest, ArcDrainsLinearlyOverEachSecondAndChangesColourWithIt) {
  screen.update([](auto& s) {
    s.graceTotal = 300;
    s.graceSecondsRemaining = 61;
  });
  ASSERT_TRUE(showPill());
  screen.update([](auto& s) { s.graceSecondsRemaining = 60; });
  // The outline turns at once; the arc's colour travels with its length.
  expectColor(find("pillOutline")->property("border").value<QObject*>()->property("color").value<QColor>(),
              withAlpha(kOrange, 0.3));
  wait(0.5);
  EXPECT_NEAR(progress(), 60.5 / 300, 0.0005);
  const QColor midway = find("graceArc")->property("color").value<QColor>();
  EXPECT_GT(midway.blueF(), kOrange.blueF() + 0.1);
  EXPECT_LT(midway.blueF(), 0.95);
  wait(0.55);
  EXPECT_NEAR(progress(), 60.0 / 300, 1e-9);
  expectColor(find("graceArc")->property("color").value<QColor>(), kOrange);
}

TEST_F(GraceCountdownTest, TenSecondPeriodIsRedFromItsStartAndDrainsToEmpty) {
  screen.update([](auto& s) {
    s.graceTotal = 10;
    s.graceSecondsRemaining = 10;
  });
  ASSERT_TRUE(showPill());
  EXPECT_NEAR(progress(), 1.0, 1e-9);
  expectColor(find("graceArc")->property("color").value<QColor>(), kRed);
  grab(QStringLiteral("grace-10-of-10"));
  for (int left = 9; left >= 0; --left) {
    screen.update([&](auto& s) { s.graceSecondsRemaining = left; });
    wait(0.5);
    EXPECT_NEAR(progress(), (left + 0.5) / 10, 0.002) << left;
    wait(0.5);
  }
  wait(0.1);
  EXPECT_EQ(progress(), 0);
  EXPECT_FALSE(find("graceArc")->isVisible());
  EXPECT_EQ(find("graceText")->property("text").toString(), "0s remaining");
}

}  // namespace
}  // namespace nocten::test
