#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

#include "core/QtRunLoop.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"

Q_IMPORT_QML_PLUGIN(Nocten_UiPlugin)
Q_IMPORT_QML_PLUGIN(Nocten_LockPlugin)

namespace nocten::test {
namespace {

constexpr unsigned kWhite = 0xFFFFFF;  // the root window's
constexpr unsigned kRed = 0xFF0000;

// A red capsule `inset` inside the window's sides and 10 px below its top, 60 px high, declared as
// the window's visible outline.
constexpr char kCapsule[] = R"(import QtQuick
Item {
    property real inset: 20
    readonly property rect windowShape: Qt.rect(capsule.x, capsule.y, capsule.width, capsule.height)
    readonly property real windowShapeRadius: capsule.height / 2
    Rectangle {
        id: capsule
        x: parent.inset
        y: 10
        width: parent.width - 2 * parent.inset
        height: 60
        radius: 30
        color: "#ff0000"
    }
}
)";

bool isBlackPixel(unsigned rgb) {
  return ((rgb >> 16) & 0xff) < 8 && ((rgb >> 8) & 0xff) < 8 && (rgb & 0xff) < 8;
}

bool isDark(unsigned rgb) {
  return ((rgb >> 16) & 0xFF) < 64 && ((rgb >> 8) & 0xFF) < 64 && (rgb & 0xFF) < 64;
}

// A window with a clear background, as the floating pill and card are, at Qt position (100, 200) of
// the 1280 × 800 screen.
class ClearWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen.connected());
    RunLoop::install(&loop);  // the card's switch ticks on it
  }
  void TearDown() override {
    window.reset();
    RunLoop::install(nullptr);
  }

  void create(const QUrl& content, double width, double height) {
    WindowSpec spec;
    spec.frame = frameOfSize(width, height);
    spec.level = WindowLevel::floating;
    spec.opaque = false;
    spec.blackBackground = false;
    window = windows->create(spec);
    window->setContent(content, {});
  }

  static Rect frameOfSize(double width, double height) { return {100, 800 - 200 - height, width, height}; }

  static QQuickItem* root() {
    for (QWindow* each : QGuiApplication::topLevelWindows()) {
      auto* quick = qobject_cast<QQuickWindow*>(each);
      if (quick && quick->isVisible() && !quick->contentItem()->childItems().isEmpty())
        return quick->contentItem()->childItems().front();
    }
    return nullptr;
  }

  // What the screen shows at a point of the window.
  unsigned at(int x, int y) const { return screen.pixel(100 + x, 200 + y); }

  // Shows the window and waits until a point known to lie inside its content is drawn.
  bool showUntilDrawn(int x, int y, unsigned rgb) {
    window->orderFrontRegardless();
    return waitUntil([&] { return at(x, y) == rgb; });
  }

  QUrl writeCapsule() {
    const QString path = files.filePath("Capsule.qml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(kCapsule);
    return QUrl::fromLocalFile(path);
  }

  QtRunLoop loop;
  XClient screen;
  QTemporaryDir files;
  std::unique_ptr<Windows> windows = linux_platform::makeWindows();
  std::unique_ptr<PlatformWindow> window;
};

TEST_F(ClearWindowTest, WithoutACompositorTheDesktopShowsAroundTheContentsOutline) {
  create(writeCapsule(), 300, 80);
  ASSERT_TRUE(showUntilDrawn(150, 40, kRed));
  EXPECT_EQ(at(150, 11), kRed);    // just inside the top edge
  EXPECT_EQ(at(25, 40), kRed);     // just inside the rounded end
  EXPECT_EQ(at(22, 12), kWhite);   // inside the bounding rectangle, outside the corner
  EXPECT_EQ(at(5, 40), kWhite);    // beside the capsule
  EXPECT_EQ(at(150, 75), kWhite);  // below it
  EXPECT_EQ(at(277, 67), kWhite);

  // The outline follows the view's layout.
  QQuickItem* content = root();
  ASSERT_NE(content, nullptr);
  content->setProperty("inset", 60);
  EXPECT_TRUE(waitUntil([&] { return at(40, 40) == kWhite; }));
  EXPECT_EQ(at(150, 40), kRed);

  // And the window's size, which the layout depends on.
  window->setFrame(frameOfSize(500, 80));
  EXPECT_TRUE(waitUntil([&] { return at(420, 40) == kRed; }));
  EXPECT_EQ(at(470, 40), kWhite);
}

TEST_F(ClearWindowTest, WithACompositorTheWindowKeepsItsAlphaAndNoShape) {
  create(writeCapsule(), 300, 80);
  screen.announceCompositor();
  window->orderFrontRegardless();
  ASSERT_TRUE(waitUntil([&] { return root() && root()->window()->isExposed(); }));
  QQuickWindow* quick = root()->window();
  EXPECT_EQ(quick->format().alphaBufferSize(), 8);
  EXPECT_TRUE(quick->mask().isEmpty());

  // Checked again each time the window is shown.
  window->orderOut();
  screen.withdrawCompositor();
  ASSERT_TRUE(showUntilDrawn(150, 40, kRed));
  EXPECT_FALSE(quick->mask().isEmpty());
  EXPECT_EQ(at(5, 40), kWhite);
}

TEST_F(ClearWindowTest, ThePillAndTheCardAreCutToTheirOutlines) {
  struct Row {
    const char* view;
    double minimumWidth;
    double minimumHeight;
    double extra;  // the lock controller's sizing
  };
  const Row rows[] = {
      {"GraceCountdownView", 220, 56, 8},
      {"AccessibilityCardView", 440, 220, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.view);
    create(QUrl(QStringLiteral("qrc:/Nocten/Lock/%1.qml").arg(row.view)), 400, 80);
    const Size fitting = window->fittingSize();
    window->setFrame(frameOfSize(std::max(fitting.width + row.extra, row.minimumWidth),
                                 std::max(fitting.height + row.extra, row.minimumHeight)));
    window->orderFrontRegardless();
    ASSERT_TRUE(waitUntil([&] { return root() && root()->window()->isExposed(); }));
    const QRectF shape = root()->property("windowShape").toRectF();
    ASSERT_FALSE(shape.isEmpty());
    const int middle = static_cast<int>(shape.center().y());
    const int left = static_cast<int>(shape.left());
    // The content is dark over the clear background; around it is the desktop.
    ASSERT_TRUE(waitUntil([&] { return isDark(at(left + 3, middle)); }));
    EXPECT_EQ(at(left - 2, middle), kWhite);
    EXPECT_EQ(at(left + 2, static_cast<int>(shape.top()) + 2), kWhite);
    EXPECT_EQ(at(static_cast<int>(shape.right()) - 3, static_cast<int>(shape.bottom()) - 3), kWhite);
    window.reset();
  }
}

TEST_F(ClearWindowTest, ThePillsOuterRowsAreItsOutline) {
  create(QUrl(QStringLiteral("qrc:/Nocten/Lock/GraceCountdownView.qml")), 400, 80);
  const Size fitting = window->fittingSize();
  const int width = static_cast<int>(std::max(fitting.width + 8, 220.0));
  const int height = static_cast<int>(std::max(fitting.height + 8, 56.0));
  window->setFrame(frameOfSize(width, height));
  window->orderFrontRegardless();
  const int column = width / 2;
  ASSERT_TRUE(waitUntil([&] { return isDark(at(column, height / 2)); }));
  // The first and the last row of the window that is not desktop, down the middle of the pill.
  int top = 0;
  while (top < height && at(column, top) == kWhite) ++top;
  int bottom = height - 1;
  while (bottom > 0 && at(column, bottom) == kWhite) --bottom;
  ASSERT_LT(top, bottom);
  std::string rows;
  for (int y = top; y <= top + 2; ++y) rows += QString::number(at(column, y), 16).toStdString() + " ";
  for (int y = bottom - 2; y <= bottom; ++y) rows += QString::number(at(column, y), 16).toStdString() + " ";
  // The outline's grey, not the black of a row the shape keeps but nothing draws on.
  EXPECT_FALSE(isBlackPixel(at(column, top))) << rows;
  EXPECT_FALSE(isBlackPixel(at(column, bottom))) << rows;
}

}  // namespace
}  // namespace nocten::test
