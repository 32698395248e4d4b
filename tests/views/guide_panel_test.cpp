#include <gtest/gtest.h>

#include <QDrag>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QTest>

#include "guide/AppDragSource.h"
#include "guide/OverlayContent.h"
#include "tests/support/Wait.h"
#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

const QUrl kIcon = QUrl::fromLocalFile(QStringLiteral(NOCTEN_SOURCE_DIR "/cmake/AppIcon.png"));
const QUrl kBundle = QUrl::fromLocalFile(QStringLiteral("/Applications/Nocten.app"));

QColor rgba(double r, double g, double b, double a) {
  return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The system appearance, by the palette's window colour.
void setAppearance(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(239, 239, 239));
  QGuiApplication::setPalette(palette);
}

class GuidePanelViewTest : public ViewTest {
 protected:
  ~GuidePanelViewTest() override { QGuiApplication::setPalette(QPalette()); }

  QQuickItem* showPanel(const std::string& name = "Nocten", bool dark = false) {
    setAppearance(dark);
    // Something like a System Settings window behind the panel shows its translucency.
    window->setColor(dark ? QColor(40, 40, 44) : QColor(214, 218, 224));
    // Owned by the window, which goes after the views: a view never outlives its content.
    auto* content = new OverlayContent(GrantelHostApp{name, kBundle, kIcon}, GrantelPanel::accessibility,
                                       [this] { ++backs; });
    content->setParent(window.get());
    return show(QStringLiteral("Nocten/Guide/OverlayContentView.qml"),
                {{QStringLiteral("content"), QVariant::fromValue<QObject*>(content)}}, QSize(530, 109));
  }

  QColor colour(const char* name) { return find(name)->property("color").value<QColor>(); }
  QColor borderColour(const char* name) {
    return find(name)->property("border").value<QObject*>()->property("color").value<QColor>();
  }

  int backs = 0;
};

TEST_F(GuidePanelViewTest, LaysOutTheCardInBothAppearances) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ASSERT_TRUE(showPanel("Nocten", dark));
    struct Row {
      const char* name;
      QRectF rect;
    };
    const Row rows[] = {
        {"card", {0, 0, 530, 109}},       {"backHolder", {18, 52, 32, 32}},
        {"backButton", {27, 61, 14, 14}}, {"arrow", {35, 10, 28, 28}},
        {"dragRow", {64, 47, 445, 43}},   {"iconChrome", {74, 56, 26, 26}}  // centred, on whole points,
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(sceneRect(find(row.name)), row.rect);
    }
    QQuickItem* title = find("title");
    EXPECT_EQ(title->property("text").toString(), "Drag Nocten to the list above to allow Accessibility");
    const QFont font = title->property("font").value<QFont>();
    EXPECT_EQ(font.family(), "Inter");
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_EQ(font.weight(), QFont::Medium);
    EXPECT_EQ(sceneRect(title).left(), 73);
    EXPECT_EQ(sceneRect(title).right(), 530 - 22);
    EXPECT_NEAR(sceneRect(title).center().y(), sceneRect(find("arrow")).center().y(), 0.5);
    EXPECT_FALSE(title->property("truncated").toBool());

    QQuickItem* label = find("label");
    EXPECT_EQ(label->property("text").toString(), "Nocten");
    const QFont labelFont = label->property("font").value<QFont>();
    EXPECT_EQ(labelFont.pixelSize(), 15);
    EXPECT_EQ(labelFont.weight(), QFont::DemiBold);
    EXPECT_EQ(sceneRect(label).left(), 74 + 26 + 11);
    EXPECT_EQ(find("icon")->property("source").toUrl(), kIcon);

    const double ink = dark ? 1 : 0;
    expectColor(colour("title"), rgba(ink, ink, ink, 0.82));
    expectColor(colour("label"), rgba(ink, ink, ink, 0.82));
    expectColor(borderColour("cardBorder"), rgba(ink, ink, ink, 0.18));
    expectColor(colour("tint"), dark ? rgba(50 / 255.0, 50 / 255.0, 50 / 255.0, 0.78)
                                     : rgba(236 / 255.0, 236 / 255.0, 236 / 255.0, 0.78));
    expectColor(colour("backHolder"),
                dark ? rgba(30 / 255.0, 30 / 255.0, 30 / 255.0, 0.95) : rgba(1, 1, 1, 0.95));
    expectColor(colour("row"), dark ? white(0.06) : white(0.65));
    expectColor(borderColour("row"), dark ? white(0.08) : rgba(0.87451, 0.866667, 0.862745, 1));
    grab(dark ? "guide-panel-dark" : "guide-panel-light");
  }
}

TEST_F(GuidePanelViewTest, ALongNameTruncatesTheTitleOnOneLine) {
  ASSERT_TRUE(showPanel("Nocten for the Whole Family and Every Single Night of the Week"));
  QQuickItem* title = find("title");
  EXPECT_TRUE(title->property("truncated").toBool());
  EXPECT_EQ(title->property("lineCount").toInt(), 1);
  EXPECT_EQ(sceneRect(title).right(), 530 - 22);
  // The row's name stops 12 pt inside the row.
  EXPECT_LE(sceneRect(find("label")).right(), 64 + 445 - 12);
  grab("guide-panel-long-name");
}

TEST_F(GuidePanelViewTest, TheArrowBouncesSixPointsUpAndBackWithoutEnd) {
  ASSERT_TRUE(showPanel());
  QObject* bounce = find<QObject>("bounce");
  struct Step {
    int ms;  // since the last step
    double y;
  };
  const Step steps[] = {{0, 0}, {350, -3}, {350, -6}, {350, -3}, {350, 0}, {700, -6}, {2100, 0}};
  for (const Step& step : steps) {
    animations.advance(step.ms);
    EXPECT_NEAR(bounce->property("y").toDouble(), step.y, 0.3) << "after " << step.ms << " ms more";
  }
}

TEST_F(GuidePanelViewTest, TheBackButtonCallsTheBackAction) {
  ASSERT_TRUE(showPanel());
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(18 + 16, 52 + 16));
  EXPECT_TRUE(waitUntil([&] { return backs == 1; }));
  // The card elsewhere does nothing.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 20));
  spin(50);
  EXPECT_EQ(backs, 1);
}

TEST_F(GuidePanelViewTest, SwitchingTheAppearanceRecoloursTheRowAtOnce) {
  ASSERT_TRUE(showPanel("Nocten", false));
  expectColor(colour("row"), white(0.65));
  setAppearance(true);
  expectColor(colour("row"), white(0.06));
  expectColor(borderColour("row"), white(0.08));
  setAppearance(false);
  expectColor(borderColour("row"), rgba(0.87451, 0.866667, 0.862745, 1));
}

TEST_F(GuidePanelViewTest, DraggingTheRowCarriesTheBundlesFileURLAsACopy) {
  ASSERT_TRUE(showPanel());
  auto* source = find<AppDragSource>("dragSource");
  ASSERT_TRUE(source);
  ASSERT_TRUE(waitUntil([&] { return !source->dragImage().isNull(); }));
  EXPECT_EQ(source->dragImage().size() / source->dragImage().devicePixelRatio(), QSize(445, 43));
  source->dragImage().save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/views/guide-drag-image.png"));

  struct Seen {
    QStringList formats;
    QByteArray fileURL;
    QByteArray html;
    QByteArray octets;
    Qt::DropActions operations;
    bool rowVisible = true;
    QSize image;
    QPoint hotSpot;
  } seen;
  int drags = 0;
  source->runDrag = [&](QDrag& drag, Qt::DropActions operations) {
    ++drags;
    seen = {drag.mimeData()->formats(),
            drag.mimeData()->data(QStringLiteral("text/uri-list")),
            drag.mimeData()->data(QStringLiteral("text/html")),
            drag.mimeData()->data(QStringLiteral("application/octet-stream")),
            operations,
            find("row")->isVisible(),
            drag.pixmap().size(),
            drag.hotSpot()};
    return Qt::IgnoreAction;  // refused, or cancelled
  };
  QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(64 + 30, 47 + 20));
  ASSERT_EQ(drags, 1);
  EXPECT_EQ(seen.formats, QStringList{"text/uri-list"});
  EXPECT_EQ(seen.fileURL, "file:///Applications/Nocten.app\r\n");
  EXPECT_TRUE(seen.html.isEmpty());
  EXPECT_TRUE(seen.octets.isEmpty());
  EXPECT_EQ(seen.operations, Qt::DropActions(Qt::CopyAction));
  EXPECT_FALSE(seen.rowVisible);
  EXPECT_EQ(seen.image, source->dragImage().size());
  EXPECT_EQ(seen.hotSpot, QPoint(30, 20));
  // The row is back once the drag has ended, whatever became of it.
  EXPECT_TRUE(find("row")->isVisible());
  EXPECT_FALSE(source->dragging());
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(64 + 30, 47 + 20));
}

}  // namespace
}  // namespace nocten::test
