#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "core/QtRunLoop.h"
#include "guide/GrantelAssistant.h"
#include "guide/OverlayWindowController.h"
#include "guide/SettingsWindowLocator.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11ClientList.h"
#include "tests/support/LinkRecordingWorkspace.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/WindowManager.h"
#include "tests/x11/support/XClient.h"

namespace nocten::test {
namespace {

// Stand-ins for other applications: process ids that no window of this process carries.
constexpr long kEditorPid = 900001;
constexpr long kSettingsPid = 900002;

// The window list and the frontmost application on a display with a window manager (openbox).
class WindowListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    manager = WindowManager::start().release();
    ASSERT_NE(manager, nullptr);
  }
  static void TearDownTestSuite() {
    delete manager;
    manager = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(client.connected()); }

  std::optional<WindowInfo> listed(long pid) {
    const auto windows = windowList->onScreenWindows();
    const auto it =
        std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.ownerPID == pid; });
    if (it == windows.end()) return std::nullopt;
    return *it;
  }
  // A new window, once the window manager has given it the focus.
  unsigned long openFocused(int x, int y, int width, int height, const char* windowClass, long pid) {
    const unsigned long window = client.createApplicationWindow(x, y, width, height, windowClass, pid);
    EXPECT_TRUE(waitUntil([&] { return client.activeWindow() == window && frontmostPid() == pid; }));
    return window;
  }
  std::optional<std::int32_t> frontmostPid() {
    const auto app = workspace->frontmostApplication();
    return app ? std::optional<std::int32_t>(app->processIdentifier) : std::nullopt;
  }

  static WindowManager* manager;
  XClient client;
  std::unique_ptr<WindowList> windowList = linux_platform::makeWindowList();
  std::unique_ptr<Workspace> workspace = linux_platform::makeWorkspace();
};

WindowManager* WindowListTest::manager = nullptr;

TEST_F(WindowListTest, ListsTheClientsWithTheirOwnersAndFramesFrontToBack) {
  const unsigned long editor =
      client.createApplicationWindow(100, 120, 640, 400, "com.example.editor", kEditorPid);
  // Listed with the frame the window manager drew, title bar and border included, once it is drawn.
  const auto listedWithItsFrame = [&] {
    const auto window = listed(kEditorPid);
    const XClient::Geometry frame = client.frameGeometry(editor);
    return window && frame.height > 400 &&
           window->bounds ==
               Rect{double(frame.x), double(frame.y), double(frame.width), double(frame.height)};
  };
  ASSERT_TRUE(waitUntil(listedWithItsFrame));
  EXPECT_EQ(listed(kEditorPid)->layer, 0);

  const unsigned long settings =
      client.createApplicationWindow(300, 200, 700, 500, "com.apple.systempreferences", kSettingsPid);
  ASSERT_TRUE(waitUntil([&] {
    const auto windows = windowList->onScreenWindows();
    return windows.size() >= 2 && windows[0].ownerPID == kSettingsPid && windows[1].ownerPID == kEditorPid;
  }));

  client.unmap(settings);
  EXPECT_TRUE(waitUntil([&] { return !listed(kSettingsPid); }));
  EXPECT_EQ(windowList->displayBounds(1), (Rect{0, 0, 1280, 800}));
  EXPECT_EQ(windowList->displayBounds(2), std::nullopt);
  client.unmap(editor);
  EXPECT_TRUE(waitUntil([&] { return !listed(kEditorPid); }));
}

TEST_F(WindowListTest, SeesTheActiveApplicationChange) {
  const unsigned long editor = openFocused(50, 50, 500, 300, "com.example.editor", kEditorPid);
  const unsigned long settings = openFocused(400, 300, 500, 300, "com.apple.systempreferences", kSettingsPid);
  const unsigned long sheet = openFocused(450, 350, 300, 200, "com.apple.systempreferences", kSettingsPid);
  client.activate(editor);
  ASSERT_TRUE(waitUntil([&] { return client.activeWindow() == editor; }));
  EXPECT_EQ(frontmostPid(), kEditorPid);
  EXPECT_EQ(workspace->frontmostApplication()->bundleIdentifier, "com.example.editor");

  int activations = 0;
  const int observer = workspace->addDidActivateApplicationObserver([&] { ++activations; });
  client.activate(settings);
  EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
  EXPECT_EQ(frontmostPid(), kSettingsPid);
  const auto running = workspace->runningApplications("com.apple.systempreferences");
  ASSERT_EQ(running.size(), 1u);  // one application for its two windows
  EXPECT_EQ(running.front().processIdentifier, kSettingsPid);

  // Another window of the same application is no application switch.
  client.activate(sheet);
  ASSERT_TRUE(waitUntil([&] { return client.activeWindow() == sheet; }));
  spin(100);
  EXPECT_EQ(activations, 1);
  client.activate(editor);
  EXPECT_TRUE(waitUntil([&] { return activations == 2; }));
  workspace->removeObserver(observer);
  for (unsigned long window : {editor, settings, sheet}) client.destroy(window);
}

// The root's property changes go only to the connection that watches the active window: on one that
// only asks, nothing would ever read them, and they would pile up for the life of the process.
TEST_F(WindowListTest, AConnectionThatOnlyAsksKeepsNoChangesOfTheRoot) {
  auto queries = linux_platform::X11ClientList::open();
  ASSERT_NE(queries, nullptr);
  const unsigned long editor = openFocused(50, 50, 500, 300, "com.example.editor", kEditorPid);
  const unsigned long settings = openFocused(400, 300, 500, 300, "com.apple.systempreferences", kSettingsPid);
  // Its reply comes after the changes of the active window.
  EXPECT_EQ(queries->activeClient(0)->pid, kSettingsPid);
  EXPECT_FALSE(queries->takeActiveWindowChange());
  for (unsigned long window : {editor, settings}) client.destroy(window);
}

// The guide on the real platform, with a stand-in System Settings window.
TEST_F(WindowListTest, TheGuideFloatsItsPanelOverTheSystemSettingsWindow) {
  QtRunLoop loop;
  RunLoop::install(&loop);
  auto context = linux_platform::makePlatform();
  auto* links = new LinkRecordingWorkspace(std::move(context->workspace));
  context->workspace.reset(links);
  Platform::install(context.get());

  const unsigned long settings = openFocused(200, 150, 780, 560, "com.apple.systempreferences", kSettingsPid);
  const unsigned long editor = openFocused(40, 40, 500, 300, "com.example.editor", kEditorPid);

  GrantelAssistant assistant;
  assistant.present(GrantelPanel::accessibility,
                    {"Nocten", QUrl::fromLocalFile(QStringLiteral("/Applications/Nocten.app")), {}});
  EXPECT_EQ(links->opened.size(), 1u);
  auto panelWindow = [] {
    const auto windows = QGuiApplication::topLevelWindows();
    const auto it = std::find_if(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); });
    return it == windows.end() ? nullptr : *it;
  };
  spin(300);
  EXPECT_EQ(panelWindow(), nullptr);  // another application is in front

  client.activate(settings);
  ASSERT_TRUE(waitUntil([&] { return panelWindow() != nullptr && panelWindow()->isExposed(); }));
  const auto snapshot = SettingsWindowLocator::frontmostWindow();
  ASSERT_TRUE(snapshot.has_value());
  const XClient::Geometry frame = client.frameGeometry(settings);
  EXPECT_EQ(snapshot->frame, (Rect{double(frame.x), 800.0 - frame.y - frame.height, double(frame.width),
                                   double(frame.height)}));
  const Point origin = OverlayWindowController::anchoredOrigin(snapshot->frame, snapshot->visibleFrame);
  EXPECT_TRUE(waitUntil([&] {
    return panelWindow() &&
           panelWindow()->geometry() == QRect(int(origin.x), int(800 - origin.y - 109), 530, 109);
  }));
  EXPECT_EQ(client.activeWindow(), settings);  // the panel never takes the focus
  spin(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(
      QStringLiteral(NOCTEN_ARTIFACTS_DIR "/guide-on-x11.png"));

  client.activate(editor);
  EXPECT_TRUE(waitUntil([&] { return panelWindow() == nullptr; }));
  assistant.dismiss();
  for (unsigned long window : {editor, settings}) client.destroy(window);
  Platform::install(nullptr);
  RunLoop::install(nullptr);
}

}  // namespace
}  // namespace nocten::test
