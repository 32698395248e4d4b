#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <cmath>

#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

class ThemeViewTest : public ViewTest {};

// Brightness of a pixel of a white-on-black image, 0 to 1.
double coverage(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) / 255.0; }

struct Stroke {
  double width = 0;   // total coverage across the stroke
  double centre = 0;  // its centre of coverage
};

// The stroke crossed by one row (or column) between two positions.
Stroke strokeAcross(const QImage& image, bool row, int line, int from, int to) {
  Stroke stroke;
  double moment = 0;
  for (int i = from; i < to; ++i) {
    const double c = row ? coverage(image, i, line) : coverage(image, line, i);
    stroke.width += c;
    moment += (i + 0.5) * c;
  }
  if (stroke.width > 0) stroke.centre = moment / stroke.width;
  return stroke;
}

struct MarkCase {
  int width;
  int height;
  double diameter;  // on the stroke's centre line
  double lineWidth;
  double outer;
};

TEST_F(ThemeViewTest, MarkFillsNinetyFourPercentOfTheSmallerSideAndOpensToTheLowerRight) {
  const MarkCase cases[] = {
      {20, 20, 14.71, 4.09, 18.80},
      {13, 13, 9.56, 2.66, 12.22},
      {40, 20, 14.71, 4.09, 18.80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const QByteArray source =
        QStringLiteral(
            "import QtQuick\nimport Nocten.Ui\n"
            "Rectangle { color: \"black\"\n"
            "  NoctenMark { objectName: \"mark\"; width: %1; height: %2; color: \"white\" } }")
            .arg(c.width)
            .arg(c.height)
            .toUtf8();
    ASSERT_TRUE(showSource(source, QSize(c.width, c.height)));
    const QImage image =
        grab(QStringLiteral("mark-%1x%2").arg(c.width).arg(c.height)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(c.width, c.height));

    const double cx = c.width / 2.0;
    const double cy = c.height / 2.0;
    // The rows (columns) on either side of the centre line, averaged.
    auto across = [&](bool row, int from, int to) {
      const double centre = row ? cy : cx;
      const int a = static_cast<int>(std::floor(centre - 0.5));
      const int b = static_cast<int>(std::ceil(centre - 0.5));
      const Stroke s1 = strokeAcross(image, row, a, from, to);
      const Stroke s2 = strokeAcross(image, row, b, from, to);
      return Stroke{(s1.width + s2.width) / 2, (s1.centre + s2.centre) / 2};
    };
    const Stroke left = across(true, 0, static_cast<int>(cx));
    const Stroke right = across(true, static_cast<int>(std::ceil(cx)), c.width);
    const Stroke top = across(false, 0, static_cast<int>(cy));
    const Stroke bottom = across(false, static_cast<int>(std::ceil(cy)), c.height);

    EXPECT_NEAR(right.centre - left.centre, c.diameter, 0.15);
    EXPECT_NEAR(bottom.centre - top.centre, c.diameter, 0.15);
    EXPECT_NEAR(left.width, c.lineWidth, 0.15);
    EXPECT_NEAR(right.width, c.lineWidth, 0.15);
    EXPECT_NEAR(right.centre - left.centre + (left.width + right.width) / 2, c.outer, 0.2);
    EXPECT_NEAR((left.centre + right.centre) / 2, cx, 0.1);
    EXPECT_NEAR((top.centre + bottom.centre) / 2, cy, 0.1);

    // On the stroke's centre line: dark in the opening (12° to 78°), lit elsewhere.
    auto at = [&](double degrees) {
      const double r = c.diameter / 2;
      const double a = degrees * M_PI / 180;
      return coverage(image, static_cast<int>(cx + r * std::cos(a)), static_cast<int>(cy + r * std::sin(a)));
    };
    EXPECT_LT(at(45), 0.1);
    for (double degrees : {135.0, 225.0, 315.0}) EXPECT_GT(at(degrees), 0.8) << degrees;
  }
}

TEST_F(ThemeViewTest, SectionCardTakesTheOfferedWidthAndKeepsNarrowContentAtTheLeadingEdge) {
  // In a layout, in a plain column and in a plain item, at two widths.
  const char* containers[] = {"ColumnLayout", "Column", "Item"};
  for (const char* container : containers) {
    for (int offered : {300, 520}) {
      SCOPED_TRACE(testing::Message() << container << " " << offered);
      const QByteArray source =
          QStringLiteral(
              "import QtQuick\nimport QtQuick.Layouts\nimport Nocten.Ui\n"
              "Rectangle { color: Theme.noctenBG\n"
              "  %2 { x: 20; y: 20; width: %1\n"
              "    SectionCard { objectName: \"card\"; title: \"Schedule\"\n"
              "      Rectangle { objectName: \"narrow\"; width: 60; height: 24; color: \"white\" } } } }")
              .arg(offered)
              .arg(QLatin1String(container))
              .toUtf8();
      ASSERT_TRUE(showSource(source, QSize(offered + 40, 160)));
      QQuickItem* card = find("card");
      EXPECT_EQ(card->width(), offered);
      EXPECT_EQ(find("sectionTitle")->property("text").toString(), "SCHEDULE");
      const QFont font = find("sectionTitle")->property("font").value<QFont>();
      EXPECT_EQ(font.family().toStdString(), "JetBrains Mono");
      EXPECT_EQ(font.pixelSize(), 11);
      EXPECT_EQ(font.weight(), QFont::DemiBold);
      EXPECT_EQ(font.letterSpacing(), 2);
      expectColor(find("sectionTitle")->property("color").value<QColor>(), white(0.3));

      const QRectF cardRect = sceneRect(card);
      const QRectF title = sceneRect(find("sectionTitle"));
      const QRectF narrow = sceneRect(find("narrow"));
      EXPECT_EQ(title.topLeft(), cardRect.topLeft() + QPointF(18, 18));
      EXPECT_EQ(narrow.left(), cardRect.left() + 18);
      EXPECT_EQ(narrow.top(), title.bottom() + 14);
      EXPECT_EQ(cardRect.bottom(), narrow.bottom() + 18);

      const QImage image =
          grab(QStringLiteral("section-card-%1-%2").arg(QLatin1String(container)).arg(offered));
      const QPoint inside(static_cast<int>(cardRect.right()) - 30, static_cast<int>(cardRect.center().y()));
      expectColor(image.pixelColor(inside), Color::noctenPanel());
    }
  }
}

}  // namespace
}  // namespace nocten::test
