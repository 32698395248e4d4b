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
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/AppDelegate.h"
#include "platform/linux/LinuxServices.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FindObject.h"
#include "tests/support/Wait.h"
#include "tests/x11/support/XClient.h"
#include "ui/SettingsWindow.h"
#include "ui/Theme.h"

namespace nocten::test {
namespace {

// X11 keycodes (evdev + 8).
constexpr unsigned kControl = 37, kShift = 50, kAlt = 64;
constexpr unsigned kQ = 24, kW = 25, kM = 58, kA = 38, kX = 53, kV = 55, kZ = 52, kH = 43;
constexpr unsigned kReturn = 36, kKeypadEnter = 104, kEscape = 9;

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

// The alert on screen, if one is.
QQuickWindow* shownAlert() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (linux_platform::isAlertWindow(window) && window->isVisible())
      return qobject_cast<QQuickWindow*>(window);
  }
  return nullptr;
}

QQuickItem* alertItem(QQuickWindow& alert, const char* name) {
  return qobject_cast<QQuickItem*>(findObject(alert.contentItem(), QString::fromLatin1(name)));
}

// Whether the app's icon (a red ring) shows in the item's place on the screen.
bool iconShows(const XClient& screen, QQuickItem* place) {
  const QPoint origin = place->mapToGlobal(QPointF(0, 0)).toPoint();
  for (int y = 0; y < place->height(); y += 2) {
    for (int x = 0; x < place->width(); x += 2) {
      const unsigned c = screen.pixel(origin.x() + x, origin.y() + y);
      if ((c >> 16) > 0xd0 && ((c >> 8) & 0xff) < 0x80 && (c & 0xff) < 0x80) return true;
    }
  }
  return false;
}

// Where an alert's item lies on the screen.
QPoint screenCentre(QQuickItem* item) {
  return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

class AppWindowTest : public ::testing::Test {
 protected:
  AppWindowTest() {
    fake.bundle.path = QDir::cleanPath(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/../Nocten.app")).toStdString();
    fake.bundle.info = {{"CFBundleName", "Nocten"},
                        {"CFBundleIconFile", "AppIcon"},
                        {"CFBundleShortVersionString", "1.0"},
                        {"CFBundleVersion", "15"}};
    fake.context.windows = linux_platform::makeWindows();
    Platform::install(&fake.context);
    QDir().mkpath(QStringLiteral(NOCTEN_ARTIFACTS_DIR));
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
    const QString path = QDir::temp().filePath(QStringLiteral("nocten-app-window-%1-%2.qml")
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(windows.size()));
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

  // Runs the alert; `answer` acts on it once it is on screen, drawn and holding the keyboard. An alert
  // that never answers fails the test instead of holding it.
  int runAlert(const Alerts::Alert& alert, const std::function<void(QQuickWindow&)>& answer) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the alert did not answer";
      alerts->abortModal();
    });
    guard.start(30000);
    // Both end with the call, whatever it returns.
    QTimer::singleShot(0, &guard, [&] {
      QQuickWindow* shown = nullptr;
      const bool ready = waitUntil([&] {
        shown = shownAlert();
        if (!shown || QGuiApplication::focusWindow() != shown) return false;
        // The default button, as the screen shows it, below its label's line.
        QQuickItem* button = alertItem(*shown, "button0");
        const QPointF corner = button->mapToGlobal(QPointF(5, button->height() - 5));
        return other.pixel(static_cast<int>(corner.x()), static_cast<int>(corner.y())) == 0x0a84ff;
      });
      if (!ready) {
        ADD_FAILURE() << "no alert came with the keyboard";
        alerts->abortModal();
        return;
      }
      answer(*shown);
    });
    return alerts->runModal(alert);
  }

  FakePlatform fake;
  std::unique_ptr<Application> app = linux_platform::makeApplication();
  std::unique_ptr<Alerts> alerts = linux_platform::makeAlerts();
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

TEST_F(AppWindowTest, AnAlertAnswersWithTheButtonChosen) {
  SettingsWindow& settings = open();
  QQuickWindow* window = newestQuickWindow();
  const std::vector<std::string> uninstall{"Uninstall", "Cancel"};
  const std::vector<std::string> move{"Move to Applications", "Quit"};
  auto clickOn = [&](const char* button) {
    return [&, button](QQuickWindow& alert) {
      const QPoint at = screenCentre(alertItem(alert, button));
      other.click(at.x(), at.y());
    };
  };
  struct Case {
    const char* name;
    std::vector<std::string> buttons;
    std::function<void(QQuickWindow&)> answer;
    int result;
  };
  const Case cases[] = {
      {"Return takes the first button", uninstall, [&](QQuickWindow&) { other.type(kReturn); }, 0},
      {"so does the keypad's Enter", uninstall, [&](QQuickWindow&) { other.type(kKeypadEnter); }, 0},
      {"Escape takes Cancel", uninstall, [&](QQuickWindow&) { other.type(kEscape); }, 1},
      {"Escape without a Cancel button does not answer", move,
       [&](QQuickWindow&) {
         other.type(kEscape);
         other.type(kReturn);
       },
       0},
      {"a click on the second button", move, clickOn("button1"), 1},
      {"a click on the first button", uninstall, clickOn("button0"), 0},
      {"a click beside the buttons does not answer", uninstall,
       [&](QQuickWindow& alert) {
         other.click(alert.x() + 20, alert.y() + 20);
         other.type(kEscape);
       },
       1},
      {"the window manager's close", uninstall,
       [&](QQuickWindow& alert) { other.requestClose(alert.winId()); }, Alerts::aborted},
      {"an abort", uninstall, [&](QQuickWindow&) { alerts->abortModal(); }, Alerts::aborted},
      {"the app's key equivalents stay out of it", uninstall,
       [&](QQuickWindow&) {
         chord({kControl}, kW);
         chord({kControl}, kQ);
         other.type(kReturn);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = runAlert({Alerts::Style::warning, "Uninstall Nocten?", "", c.buttons}, c.answer);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shownAlert(), nullptr);
    // The window under it has the keyboard back.
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window; }));
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(terminationRequests, 0);
  settings.close();
  // Nothing runs: an abort does nothing.
  alerts->abortModal();
}

TEST_F(AppWindowTest, AnAlertSitsOverTheAppsWindowAndTakesItsInput) {
  open(
      "import QtQuick\n"
      "MouseArea { property int clicks: 0; onClicked: clicks++ }");
  QQuickWindow* window = newestQuickWindow();
  QQuickItem* content = window->contentItem()->childItems().value(0);
  ASSERT_NE(content, nullptr);
  const QPoint inside(window->x() + 30, window->y() + window->height() - 30);
  const int result = runAlert({Alerts::Style::warning,
                               "Uninstall Nocten?",
                               "This removes Nocten from your Mac.",
                               {"Uninstall", "Cancel"}},
                              [&](QQuickWindow& alert) {
                                EXPECT_EQ(alert.transientParent(), window);
                                EXPECT_EQ(alert.title(), "");
                                EXPECT_EQ(property(&alert, "_GTK_THEME_VARIANT"), "dark");
                                EXPECT_EQ(alert.minimumSize(), alert.size()) << "not resizable";
                                EXPECT_EQ(alert.maximumSize(), alert.size());
                                const QPoint centre = alert.geometry().center();
                                EXPECT_NEAR(centre.x(), window->geometry().center().x(), 1);
                                EXPECT_GT(centre.y(), window->y());
                                EXPECT_LT(centre.y(), window->geometry().center().y());
                                // The first button is the rightmost.
                                EXPECT_GT(alertItem(alert, "button0")->x(), alertItem(alert, "button1")->x());
                                EXPECT_EQ(alertItem(alert, "message")->property("text"), "Uninstall Nocten?");
                                EXPECT_EQ(alertItem(alert, "informativeText")->property("text"),
                                          "This removes Nocten from your Mac.");
                                // The window under it takes no click while the alert runs.
                                other.click(inside.x(), inside.y());
                                other.type(kEscape);
                              });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(content->property("clicks").toInt(), 0);
  other.click(inside.x(), inside.y());
  EXPECT_TRUE(waitUntil([&] { return content->property("clicks").toInt() == 1; })) << "and takes it after";
}

// Pictures of two alerts, for a look, with what makes their layout: the icon, the badge of a critical
// alert, the width that the text decides and the buttons' colours.
TEST_F(AppWindowTest, AlertsAreDrawnInTheAppsDarkLook) {
  // In the app's font, as the app writes.
  useSystemFontAsApplicationFont();
  QScreen* screen = QGuiApplication::primaryScreen();
  auto picture = [&](QQuickWindow& alert, const char* name) {
    screen->grabWindow(0, alert.x(), alert.y(), alert.width(), alert.height())
        .save(QStringLiteral(NOCTEN_ARTIFACTS_DIR "/") + QLatin1String(name));
  };
  // Before any window, as the move offer runs: centred on the screen, a third of the free height above.
  const std::string longText =
      "Could not move Nocten to Applications: The operation couldn’t be completed because an item with "
      "the same name already exists in the folder and it could not be replaced.";
  runAlert({Alerts::Style::critical, "Installation Error", longText, {}}, [&](QQuickWindow& alert) {
    EXPECT_EQ(alert.transientParent(), nullptr);
    EXPECT_EQ(alert.x(), (1280 - alert.width()) / 2);
    EXPECT_EQ(alert.y(), (800 - alert.height()) / 3);
    EXPECT_EQ(alert.width(), 420) << "long text wraps at the widest alert";
    QQuickItem* informative = alertItem(alert, "informativeText");
    EXPECT_GT(informative->height(), 3 * 13) << "on several lines";
    EXPECT_TRUE(iconShows(other, alertItem(alert, "icon"))) << "the bundle's icon";
    QQuickItem* badge = alertItem(alert, "cautionBadge");
    EXPECT_TRUE(badge->isVisible());
    const QPoint yellow = badge->mapToGlobal(QPointF(badge->width() / 2 - 7, badge->height() - 6)).toPoint();
    EXPECT_TRUE(waitUntil([&] { return other.pixel(yellow.x(), yellow.y()) == 0xffd60a; }))
        << "badge painted";
    EXPECT_EQ(alertItem(alert, "button1"), nullptr) << "one button";
    EXPECT_EQ(findObject(alertItem(alert, "button0"), QStringLiteral("label"))->property("text"), "OK");
    picture(alert, "x11-alert-critical.png");
    other.type(kReturn);
  });

  open();
  // An uninstall removes the bundle before its last alert, which still has the icon.
  fake.bundle.path = "/nonexistent/Nocten.app";
  runAlert({Alerts::Style::warning,
            "Uninstall Nocten?",
            "This removes Nocten from your Mac.",
            {"Uninstall", "Cancel"}},
           [&](QQuickWindow& alert) {
             EXPECT_TRUE(iconShows(other, alertItem(alert, "icon")));
             EXPECT_FALSE(alertItem(alert, "cautionBadge")->isVisible());
             EXPECT_GE(alert.width(), 300);
             EXPECT_LT(alert.width(), 420) << "short texts make a narrower alert";
             EXPECT_EQ(other.pixel(alert.x() + 8, alert.y() + alert.height() / 2), 0x0a0a0bu) << "background";
             const QPoint cancel = alertItem(alert, "button1")->mapToGlobal(QPointF(5, 18)).toPoint();
             const unsigned plain = other.pixel(cancel.x(), cancel.y());
             EXPECT_GT(plain & 0xff, 0x20u) << "a plain button is a lighter grey";
             EXPECT_LT(plain & 0xff, 0x50u);
             picture(alert, "x11-alert-warning.png");
             other.type(kReturn);
           });
}

}  // namespace
}  // namespace nocten::test
