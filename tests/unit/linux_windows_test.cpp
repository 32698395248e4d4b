#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include "platform/linux/LinuxServices.h"
#include "tests/support/Wait.h"

namespace nocten::test {
namespace {

QQuickWindow* onlyQuickWindow() {
  QQuickWindow* found = nullptr;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
      if (found) return nullptr;
      found = quick;
    }
  }
  return found;
}

class LinuxWindowsTest : public ::testing::Test {
 protected:
  std::unique_ptr<PlatformWindow> create(const Rect& frame) {
    WindowSpec spec;
    spec.frame = frame;
    spec.level = WindowLevel::floating;
    spec.opaque = false;
    spec.blackBackground = false;
    return windows->create(spec);
  }

  std::unique_ptr<Windows> windows = linux_platform::makeWindows();
};

TEST_F(LinuxWindowsTest, HostsContentWithItsPropertiesFillingTheWindow) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Card.qml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "import QtQuick\nRectangle { property string label: \"\"; implicitWidth: 321; implicitHeight: 45 }\n");
  file.close();

  auto window = create({100, 200, 300, 50});
  window->setContent(QUrl::fromLocalFile(path), {{"label", "hello"}});
  EXPECT_EQ(window->fittingSize(), (Size{321, 45}));

  QQuickWindow* quick = onlyQuickWindow();
  ASSERT_NE(quick, nullptr);
  ASSERT_EQ(quick->contentItem()->childItems().size(), 1);
  QQuickItem* root = quick->contentItem()->childItems().front();
  EXPECT_EQ(root->property("label").toString(), "hello");

  // AppKit's frame, with y up from the primary screen's bottom, is Qt's geometry with y down.
  const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  EXPECT_EQ(quick->geometry(), QRect(100, screenHeight - 250, 300, 50));
  EXPECT_EQ(window->frame(), (Rect{100, 200, 300, 50}));

  window->setFrame({10, 20, 400, 80});
  EXPECT_EQ(window->frame(), (Rect{10, 20, 400, 80}));
  EXPECT_TRUE(waitUntil([&] { return root->width() == 400 && root->height() == 80; }));
}

TEST_F(LinuxWindowsTest, LeavesAPictureOfEachWindowWhereTheEnvironmentSays) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Blue.qml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("import QtQuick\nRectangle { color: \"#0000ff\" }\n");
  file.close();
  const QString folder = dir.filePath("snapshots");
  qputenv("NOCTEN_WINDOW_SNAPSHOTS", folder.toLocal8Bit());

  auto window = create({100, 200, 240, 60});
  window->setContent(QUrl::fromLocalFile(path), {});
  window->orderFrontRegardless();
  QImage picture;
  EXPECT_TRUE(waitUntil([&] {
    const auto names = QDir(folder).entryList({"*.png"});
    if (names.size() != 1) return false;
    EXPECT_TRUE(names.front().endsWith("-floating.png")) << names.front().toStdString();
    return picture.load(QDir(folder).filePath(names.front()));
  }));
  qunsetenv("NOCTEN_WINDOW_SNAPSHOTS");
  EXPECT_EQ(picture.size(), QSize(240, 60));
  EXPECT_EQ(picture.pixelColor(120, 30), QColor(Qt::blue));

  // Once per window: shown again, it leaves no second picture.
  window->orderOut();
  qputenv("NOCTEN_WINDOW_SNAPSHOTS", folder.toLocal8Bit());
  window->orderFrontRegardless();
  EXPECT_FALSE(waitUntil([&] { return QDir(folder).entryList({"*.png"}).size() > 1; }, 300));
  qunsetenv("NOCTEN_WINDOW_SNAPSHOTS");
}

TEST_F(LinuxWindowsTest, AlphaAnimationsCompleteOnceOnTheMainLoop) {
  auto window = create({0, 0, 100, 100});
  window->setAlpha(0);
  int done = 0;
  window->animateAlpha(1.0, 0.2, [&] { ++done; });
  EXPECT_EQ(done, 0);
  ASSERT_TRUE(waitUntil([&] { return done == 1; }));
  EXPECT_DOUBLE_EQ(window->alpha(), 1.0);

  // A fade replaced by another still completes; the window ends at the later fade's value.
  int first = 0;
  int second = 0;
  window->animateAlpha(0.0, 5.0, [&] { ++first; });
  window->animateAlpha(0.5, 0.1, [&] { ++second; });
  ASSERT_TRUE(waitUntil([&] { return first == 1 && second == 1; }));
  EXPECT_DOUBLE_EQ(window->alpha(), 0.5);

  // Without a duration the value is set at once, and the completion still waits for the loop.
  int immediate = 0;
  window->animateAlpha(0.25, 0, [&] { ++immediate; });
  EXPECT_DOUBLE_EQ(window->alpha(), 0.25);
  EXPECT_EQ(immediate, 0);
  ASSERT_TRUE(waitUntil([&] { return immediate == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(done + first + second + immediate, 4);
}

}  // namespace
}  // namespace nocten::test
