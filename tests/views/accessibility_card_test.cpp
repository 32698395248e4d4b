#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

const QColor kSwitchBlue = QColor::fromRgbF(0.04f, 0.52f, 1.0f);

class AccessibilityCardTest : public ViewTest {
 protected:
  QQuickItem* showCard() {
    // A desktop-like grey behind the window shows the card's translucency and shadow.
    window->setColor(QColor(90, 96, 110));
    QQuickItem* card = show(QStringLiteral("Nocten/Lock/AccessibilityCardView.qml"), {}, QSize(440, 320));
    if (card) card->setSize(QSizeF(card->implicitWidth(), card->implicitHeight()));
    return card;
  }

  QColor trackColour() { return find("switchTrack")->property("color").value<QColor>(); }
  double knobX() { return find("switchKnob")->x(); }
};

TEST_F(AccessibilityCardTest, ShowsTheTextsAtTheirMeasures) {
  QQuickItem* root = showCard();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->implicitWidth(), 428);
  EXPECT_EQ(find("card")->width(), 400);
  EXPECT_EQ(find("card")->x(), 14);
  // In a window wider than the card, as the controller's 440 points are, it sits in the middle.
  root->setSize(QSizeF(440, root->implicitHeight()));
  EXPECT_EQ(find("card")->x(), 20);
  EXPECT_EQ(find("card")->y(), 14);
  root->setSize(QSizeF(root->implicitWidth(), root->implicitHeight()));

  struct Row {
    const char* name;
    const char* text;
    int size;
    QFont::Weight weight;
    QColor colour;
  };
  const Row rows[] = {
      {"cardTitle", "Nocten Requires Accessibility", 15, QFont::DemiBold, white(1)},
      {"explanation",
       "Your permissions got accidentally reset. Enable Accessibility in System Settings so Nocten can "
       "function properly.",
       13, QFont::Normal, white(0.6)},
      {"hint", "You may need to toggle it off and on again:", 12, QFont::Medium, white(0.45)},
      {"appName", "Nocten.app", 12, QFont::Normal, white(0.85)},
      {"openButtonLabel", "Open Accessibility Settings", 13, QFont::DemiBold, QColor(Qt::black)},
      {"footnote", "Nocten will start when enabled.", 11, QFont::Normal, white(0.35)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QQuickItem* item = find(row.name);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("text").toString(), row.text);
    const QFont font = item->property("font").value<QFont>();
    EXPECT_EQ(font.family().toStdString(), "Inter");
    EXPECT_EQ(font.pixelSize(), row.size);
    EXPECT_EQ(font.weight(), row.weight);
    expectColor(item->property("color").value<QColor>(), row.colour);
    EXPECT_FALSE(item->property("truncated").toBool());
  }
  // The explanation wraps over the lines it needs.
  EXPECT_GT(find("explanation")->height(),
            2 * QFontMetricsF(find("explanation")->property("font").value<QFont>()).height());
  // The button spans the content width; the mark's bottom sits 4 pt below the title's baseline.
  EXPECT_EQ(find("openButton")->width(), 356);
  QQuickItem* title = find("cardTitle");
  EXPECT_NEAR(sceneRect(find("headerMark")).bottom(),
              title->mapToScene(QPointF(0, title->baselineOffset())).y() + 4, 1e-6);
  expectColor(find("cardFill")->property("color").value<QColor>(),
              QColor::fromRgbF(10 / 255.0f, 10 / 255.0f, 11 / 255.0f, 0.62f));
}

TEST_F(AccessibilityCardTest, SwitchFlipsEveryOnePointFourSecondsMovingForFourTenths) {
  ASSERT_TRUE(showCard());
  expectColor(trackColour(), white(0.18));
  EXPECT_EQ(knobX(), 1.5);
  grab(QStringLiteral("card-before-first-tick"));

  wait(1.39);
  expectColor(trackColour(), white(0.18));
  wait(0.21);
  EXPECT_GT(knobX(), 1.5);
  EXPECT_LT(knobX(), 13.5);
  wait(0.22);
  expectColor(trackColour(), kSwitchBlue);
  EXPECT_EQ(knobX(), 13.5);
  grab(QStringLiteral("card-after-first-tick"));

  wait(1.0);
  expectColor(trackColour(), kSwitchBlue);
  wait(0.45);
  expectColor(trackColour(), white(0.18));
  EXPECT_EQ(knobX(), 1.5);
}

TEST_F(AccessibilityCardTest, TheButtonRunsTheActionAcrossItsWholeWidthAndTheRowTakesNoClicks) {
  QQuickItem* root = showCard();
  ASSERT_TRUE(root);
  QSignalSpy opened(root, SIGNAL(openSettings()));

  const QRectF row = sceneRect(find("settingsRowPreview"));
  for (QPointF point : {row.center(), QPointF(sceneRect(find("switch")).center())}) {
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, point.toPoint());
  }
  EXPECT_EQ(opened.count(), 0);

  const QRectF button = sceneRect(find("openButton"));
  int clicks = 0;
  for (double x : {button.left() + 1, button.center().x(), button.right() - 1}) {
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPointF(x, button.center().y()).toPoint());
    EXPECT_EQ(opened.count(), ++clicks) << x;
  }
}

TEST_F(AccessibilityCardTest, LongTitleShrinksToEightyFivePercentBeforeItIsCut) {
  ASSERT_TRUE(showCard());
  QQuickItem* title = find("cardTitle");
  const double available = title->property("available").toDouble();

  title->setProperty("text", "Nocten Requires Accessibility Access Right Now");
  const double fit = available / title->implicitWidth();
  ASSERT_GT(fit, 0.85);
  ASSERT_LT(fit, 1.0);
  EXPECT_NEAR(title->scale(), fit, 1e-6);
  EXPECT_FALSE(title->property("truncated").toBool());

  title->setProperty("text", "Nocten Requires Accessibility Access Before Tonight Begins");
  EXPECT_NEAR(title->scale(), 0.85, 1e-6);
  EXPECT_TRUE(title->property("truncated").toBool());
  EXPECT_NEAR(title->width() * title->scale(), available, 1e-6);
}

TEST_F(AccessibilityCardTest, SwitchStopsWhenTheWindowGoesAway) {
  ASSERT_TRUE(showCard());
  QObject* ticker = find<QObject>("cardTicker");
  EXPECT_TRUE(ticker->property("running").toBool());
  window->hide();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ticker->property("running").toBool());
  wait(3);
  EXPECT_FALSE(ticker->property("toggleOn").toBool());
}

}  // namespace
}  // namespace nocten::test
