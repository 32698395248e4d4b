#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "app/AppDelegate.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"
#include "ui/SettingsWindow.h"

namespace nocten::test {
namespace {

// X11 keycodes (evdev + 8).
constexpr unsigned kControl = 37, kShift = 50, kAlt = 64;
constexpr unsigned kQ = 24, kW = 25, kM = 58, kA = 38, kX = 53, kV = 55, kZ = 52, kH = 43;

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(
      connection(), xcb_intern_atom(connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t result = reply ? reply->atom : 0;
  std::free(reply);
  return result;
}

// A property of an X window as bytes (strings) or 32-bit values.
std::string property(QWindow* window, const char* name) {
  auto* reply =
      xcb_get_property_reply(connection(),
                             xcb_get_property(connection(), 0, static_cast<xcb_window_t>(window->winId()),
                                              atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                             nullptr);
  std::string value;
  if (reply) {
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    value.assign(data, data + xcb_get_property_value_length(reply));
  }
  std::free(reply);
  return value;
}

// A window's QQuickWindow: the newest visible one.
QQuickWindow* newestQuickWindow() {
  QQuickWindow* found = nullptr;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) found = quick;
  }
  return found;
}

class AppWindowTest : public ::testing::Test {
 protected:
  AppWindowTest() {
    fake.bundle.path = NOCTEN_ARTIFACTS_DIR "/../Nocten.app";
    fake.bundle.info = {{"CFBundleName", "Nocten"},
                        {"CFBundleIconFile", "AppIcon"},
                        {"CFBundleShortVersionString", "1.0"},
                        {"CFBundleVersion", "15"}};
    fake.context.windows = linux_platform::makeWindows();
    Platform::install(&fake.context);
    app->setMainMenu(AppDelegate::mainMenu());
    Application::Delegate delegate;
    delegate.shouldTerminate = [this] {
      ++terminationRequests;
      return false;
    };
    app->setDelegate(std::move(delegate));
  }
  ~AppWindowTest() override {
    windows.clear();
    Platform::install(nullptr);
  }

  // A settings-style window with some QML content, shown and given the keyboard.
  SettingsWindow& open(const QByteArray& qml = "import QtQuick\nItem {}") {
    const QString path =
        QDir::temp().filePath(QStringLiteral("nocten-app-window-%1.qml").arg(windows.size()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(qml);
    file.close();
    windows.push_back(std::make_unique<SettingsWindow>(RootView{QUrl::fromLocalFile(path), {}, nullptr},
                                                       SettingsWindow::kSettingsSize));
    windows.back()->makeKeyAndOrderFront();
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() == newestQuickWindow(); }));
    return *windows.back();
  }

  void chord(std::initializer_list<unsigned> modifiers, unsigned key) {
    for (unsigned m : modifiers) other.press(m);
    other.type(key);
    for (unsigned m : modifiers) other.release(m);
  }

  FakePlatform fake;
  std::unique_ptr<Application> app = linux_platform::makeApplication();
  std::vector<std::unique_ptr<SettingsWindow>> windows;
  XClient other;
  int terminationRequests = 0;
};

TEST_F(AppWindowTest, TheRecipeReachesTheWindowManager) {
  open();
  QQuickWindow* window = newestQuickWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title(), "Nocten");
  EXPECT_EQ(property(window, "WM_NAME"), "Nocten");
  EXPECT_EQ(property(window, "_GTK_THEME_VARIANT"), "dark");
  // Not resizable: its size limits are its size.
  EXPECT_EQ(window->minimumSize(), QSize(460, 660));
  EXPECT_EQ(window->maximumSize(), QSize(460, 660));
  const std::string hints = property(window, "WM_NORMAL_HINTS");
  ASSERT_GE(hints.size(), 9 * 4u);
  const auto* fields = reinterpret_cast<const std::int32_t*>(hints.data());
  EXPECT_TRUE(fields[0] & (1 << 4) && fields[0] & (1 << 5)) << "min and max size given";
  EXPECT_EQ(fields[5], 460);
  EXPECT_EQ(fields[6], 660);
  EXPECT_EQ(fields[7], 460);
  EXPECT_EQ(fields[8], 660);
  // Centred across, a third of the free height above it.
  EXPECT_EQ(window->position(), QPoint((1280 - 460) / 2, (800 - 660) / 3));
  // Its background where the content draws nothing.
  EXPECT_TRUE(waitUntil([&] { return other.pixel(window->x() + 200, window->y() + 300) == 0x0a0a0b; }));

  // Closed, it keeps its object and comes back, dark again.
  windows.back()->close();
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
  windows.back()->makeKeyAndOrderFront();
  EXPECT_TRUE(waitUntil(
      [&] { return window->isVisible() && other.pixel(window->x() + 200, window->y() + 300) == 0x0a0a0b; }));
  EXPECT_EQ(property(window, "_GTK_THEME_VARIANT"), "dark");
}

TEST_F(AppWindowTest, KeyEquivalentsWorkInTheAppsWindows) {
  SettingsWindow& first = open();
  QQuickWindow* window = newestQuickWindow();

  chord({kControl}, kQ);
  EXPECT_TRUE(waitUntil([&] { return terminationRequests == 1; })) << "Ctrl+Q asks to terminate";

  chord({kControl}, kM);
  EXPECT_TRUE(waitUntil([&] { return (window->windowStates() & Qt::WindowMinimized) != 0; }))
      << "Ctrl+M minimises";
  first.makeKeyAndOrderFront();
  EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized) << "brought back as it was";
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window; }));

  // Ctrl+H hides the app's windows; Show All brings them back.
  chord({kControl}, kH);
  EXPECT_TRUE(waitUntil([&] { return (window->windowStates() & Qt::WindowMinimized) != 0; }));
  EXPECT_TRUE(app->sendAction("unhideAllApplications:"));
  EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window; }));

  // Ctrl+Alt+H is Hide Others, not Hide: this window stays.
  chord({kControl, kAlt}, kH);
  spin(200);
  EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);

  chord({kControl}, kW);
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << "Ctrl+W closes the key window";
  EXPECT_EQ(terminationRequests, 1);
}

TEST_F(AppWindowTest, TheEditItemsReachTheFocusedTextField) {
  open(
      "import QtQuick\n"
      "Item { TextInput { objectName: \"field\"; width: 200; height: 20; text: \"good night\"; focus: true } "
      "}");
  QQuickWindow* window = newestQuickWindow();
  QQuickItem* field = window->activeFocusItem();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->objectName(), "field");

  chord({kControl}, kA);
  EXPECT_TRUE(waitUntil([&] { return field->property("selectedText").toString() == "good night"; }));
  chord({kControl}, kX);
  EXPECT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }));
  chord({kControl}, kV);
  EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == "good night"; }));
  chord({kControl}, kZ);
  EXPECT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); })) << "undo the paste";
  chord({kControl, kShift}, kZ);
  EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == "good night"; })) << "redo it";
  QMetaObject::invokeMethod(field, "select", Q_ARG(int, 4), Q_ARG(int, 10));
  EXPECT_TRUE(app->sendAction("delete:"));
  EXPECT_EQ(field->property("text").toString(), "good");
  EXPECT_FALSE(app->sendAction("delete:")) << "nothing selected";
}

TEST_F(AppWindowTest, KeysOfAWindowThatTakesThemAllStayItsOwn) {
  WindowSpec spec;
  spec.frame = Rect{0, 0, 1280, 800};
  spec.level = WindowLevel::screenSaver;
  spec.canBecomeKey = true;
  std::unique_ptr<PlatformWindow> blocker = fake.context.windows->create(spec);
  std::vector<std::uint16_t> keys;
  blocker->setKeyHandlers({[&](std::uint16_t code) { keys.push_back(code); }, {}, {}});
  blocker->makeKeyAndOrderFront();
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() != nullptr; }));
  chord({kControl}, kQ);
  EXPECT_TRUE(waitUntil([&] { return !keys.empty(); }));
  EXPECT_EQ(keys, std::vector<std::uint16_t>{12}) << "Q, as a key of the hold";
  spin(100);
  EXPECT_EQ(terminationRequests, 0);
}

TEST_F(AppWindowTest, AboutShowsTheBundlesNameVersionAndBuild) {
  open();
  EXPECT_TRUE(app->sendAction("orderFrontStandardAboutPanel:"));
  QWindow* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->objectName() == "aboutPanel" && window->isVisible()) panel = window;
    }
    return panel != nullptr;
  }));
  EXPECT_EQ(panel->property("lines").toStringList(), (QStringList{"Nocten", "Version 1.0 (15)", ""}));
  EXPECT_EQ(panel->size(), QSize(280, 210));
  // Asked again, the same panel comes forward.
  EXPECT_TRUE(app->sendAction("orderFrontStandardAboutPanel:"));
  int panels = 0;
  for (QWindow* window : QGuiApplication::topLevelWindows()) panels += window->objectName() == "aboutPanel";
  EXPECT_EQ(panels, 1);

  // Its picture, with the icon, for a look; Ctrl+W closes the panel, not the app window.
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == panel; }));
  spin(100);
  QScreen* screen = QGuiApplication::primaryScreen();
  screen->grabWindow(0, panel->x(), panel->y(), panel->width(), panel->height())
      .save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/x11-about-panel.png"));
  chord({kControl}, kW);
  EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
  EXPECT_TRUE(newestQuickWindow() != nullptr && newestQuickWindow()->isVisible());
}

}  // namespace
}  // namespace nocten::test
