#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <fstream>

#include "platform/PropertyList.h"
#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/Screenshots.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

using test::waitUntil;

// X11 keycodes (evdev + 8).
constexpr unsigned kControl = 37, kW = 25, kQ = 24;

// Where the settings window lies on a 1280 × 800 screen (centred, a third of the free height above),
// and points of its fixed layout in window coordinates.
constexpr int kLeft = (1280 - 460) / 2, kTop = (800 - 660) / 3;
struct Point {
  int x, y;
};
constexpr Point kHourMenu{376, 264};
constexpr Point kHourMenuLockedNow{376, 294};  // below the status card's warning
constexpr Point kSwitch{401, 156};
constexpr int kMenuRow = 22;
// Inside an open hour menu, left of its labels.
constexpr int kMenuInside = 323;
constexpr int kStatusWarningRow = 195;
constexpr int kScheduleWarningRow = 361;

bool near(const Rgb& c, int r, int g, int b) {
  return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
}

// Red text (the warnings) along one row of the window.
int redPixels(XConnection& x, int row) {
  int red = 0;
  for (int column = 30; column < 330; ++column) {
    const Rgb c = x.pixel(kLeft + column, kTop + row);
    red += c.r > 150 && c.g < 110 && c.b < 110;
  }
  return red;
}

std::optional<std::int64_t> storedInteger(const Sandbox& box, const char* key) {
  const auto defaults = box.readDefaults();
  if (!defaults) return std::nullopt;
  const auto found = defaults->find(key);
  if (found == defaults->end()) return std::nullopt;
  const auto* value = found->second.get<std::int64_t>();
  return value ? std::optional(*value) : std::nullopt;
}

class WindowedE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XServer::startXvfb(1280, 800);
    ASSERT_TRUE(x);
    conn = std::make_unique<XConnection>(x->display());
    ASSERT_TRUE(conn->ok());
    box.installLaunchctl();
  }
  void TearDown() override {
    for (auto* process : {app.get(), second.get()}) {
      if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

  // The session's environment with the wall clock set to a moment of the given day.
  QProcessEnvironment at(const char* moment) const {
    QProcessEnvironment env = box.environment(x->display());
    env.insert("TZ", "UTC");
    env.insert("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    env.insert("FAKETIME", QStringLiteral("@%1").arg(QLatin1String(moment)));
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("FAKETIME_DONT_RESET", "1");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    return env;
  }

  bool settingsWindowShown() {
    const auto windows = conn->mappedWindows();
    const std::string wanted = std::to_string(kLeft) + " " + std::to_string(kTop) + " 460 660 0";
    return std::find(windows.begin(), windows.end(), wanted) != windows.end() &&
           near(conn->pixel(kLeft + 5, kTop + 5), 10, 10, 11) &&
           near(conn->pixel(kLeft + 24, kTop + 54), 255, 255, 255);
  }

  Rgb at(Point p) { return conn->pixel(kLeft + p.x, kTop + p.y); }
  void click(Point p) { conn->click(kLeft + p.x, kTop + p.y); }
  void chord(unsigned modifier, unsigned key) {
    conn->key(modifier, true);
    conn->key(key, true);
    conn->key(key, false);
    conn->key(modifier, false);
  }

  // Ends the app with a key equivalent; its exit status.
  int quitWith(unsigned key) {
    chord(kControl, key);
    if (!app->waitForFinished(10000)) return -1;
    return app->exitStatus() == QProcess::NormalExit ? app->exitCode() : -1;
  }

  std::unique_ptr<XServer> x;
  std::unique_ptr<XConnection> conn;
  Sandbox box;
  std::unique_ptr<QProcess> app;
  std::unique_ptr<QProcess> second;
};

TEST_F(WindowedE2E, TheHourMenuRewritesTheScheduleAndTheLaunchAgent) {
  box.writeDefaults({{"onboardingComplete", true}, {"blockStartHour", 23}, {"blockEndHour", 6}});
  app = box.start({}, at("2026-12-16 12:00:00"));
  ASSERT_TRUE(waitUntil([&] { return settingsWindowShown(); }, 60000))
      << app->readAllStandardError().toStdString();
  // The window's own drawing is done when the switch shows green.
  ASSERT_TRUE(waitUntil([&] { return near(at({390, 156}), 48, 209, 88); }, 5000));
  saveScreenshot(*conn, "e2e-settings-window");

  // The menu opens with 11:00 PM over the button; 9:00 PM is two rows up.
  click(kHourMenu);
  const bool opened = waitUntil(
      [&] {
        return near(at({kMenuInside, kHourMenu.y - 2 * kMenuRow}), 44, 44, 46);
      },
      5000);
  saveScreenshot(*conn, "e2e-settings-hour-menu");
  ASSERT_TRUE(opened) << "the menu opened";
  click({kHourMenu.x, kHourMenu.y - 2 * kMenuRow});
  ASSERT_TRUE(waitUntil([&] { return storedInteger(box, "blockStartHour") == 21; }, 5000));
  EXPECT_EQ(storedInteger(box, "blockEndHour"), 6);
  EXPECT_TRUE(waitUntil([&] { return box.agentStartHour() == 21; }, 5000));
  // The agent file is written before launchd is asked to load it.
  EXPECT_TRUE(waitUntil([&] { return box.agentLoaded(); }, 5000));
  const auto calls = box.launchctlCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].rfind("bootout ", 0), 0u);
  EXPECT_EQ(calls.back().rfind("bootstrap ", 0), 0u);

  EXPECT_EQ(quitWith(kW), 0) << "Ctrl+W closes the window, and with it the app";
  EXPECT_EQ(app->readAllStandardOutput().toStdString(), "");
}

TEST_F(WindowedE2E, InsideTheBlockingHoursTheSwitchAndTheMenuHoldStill) {
  const Value::Dictionary stored{{"onboardingComplete", true}, {"blockStartHour", 23}, {"blockEndHour", 6}};
  box.writeDefaults(stored);
  app = box.start({}, at("2026-12-16 23:30:00"));
  ASSERT_TRUE(waitUntil([&] { return settingsWindowShown(); }, 60000))
      << app->readAllStandardError().toStdString();
  ASSERT_TRUE(waitUntil([&] { return redPixels(*conn, kStatusWarningRow) > 20; }, 5000))
      << "the switch's warning";
  EXPECT_GT(redPixels(*conn, kScheduleWarningRow), 20) << "the schedule's warning";
  saveScreenshot(*conn, "e2e-settings-locked-now");

  click(kSwitch);
  click(kHourMenuLockedNow);
  // A menu that opened would cover the row above the button.
  test::spin(500);
  EXPECT_FALSE(near(at({kMenuInside, kHourMenuLockedNow.y - kMenuRow}), 44, 44, 46));
  const Rgb knobSide = at({390, 156});
  EXPECT_GT(knobSide.g, knobSide.r + 40) << "the switch still shows on (green, dimmed)";
  // The settings are as they were (the updater keeps the time of its check there too).
  auto after = box.readDefaults().value_or(Value::Dictionary{});
  after.erase("updateLastCheckTime");
  EXPECT_EQ(after, stored);
  EXPECT_TRUE(box.launchctlCalls().empty());

  EXPECT_EQ(quitWith(kQ), 0) << "Ctrl+Q";
}

TEST_F(WindowedE2E, FinishingTheOnboardingSwapsInTheSettingsWithoutQuitting) {
  // An onboarding quit on its last beat resumes there: 900 × 620, centred, "Sleep Well" last (a
  // point of its white pill left of its label, once its entrance is over).
  box.writeDefaults({{"onboardingV2Beat", 14}, {"onboardingV2Lock", 25}});
  const int left = (1280 - 900) / 2, top = (800 - 620) / 3;
  app = box.start({}, at("2026-12-16 12:00:00"));
  const std::string first = std::to_string(left) + " " + std::to_string(top) + " 900 620 0";
  const bool shown = waitUntil(
      [&] {
        const auto windows = conn->mappedWindows();
        return std::find(windows.begin(), windows.end(), first) != windows.end() &&
               near(conn->pixel(left + 390, top + 422), 255, 255, 255) &&
               near(conn->pixel(left + 510, top + 422), 255, 255, 255);
      },
      60000);
  if (!shown) saveScreenshot(*conn, "e2e-finale-window-not-shown");
  std::string mapped;
  if (!shown) {
    for (const auto& window : conn->mappedWindows()) mapped += " [" + window + "]";
  }
  ASSERT_TRUE(shown) << "mapped:" << mapped << "\n" << app->readAllStandardError().toStdString();
  saveScreenshot(*conn, "e2e-finale-window");
  conn->click(left + 390, top + 422);

  // The settings window replaces it, and the app keeps running.
  ASSERT_TRUE(waitUntil([&] { return settingsWindowShown(); }, 30000));
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto windows = conn->mappedWindows();
        return std::find(windows.begin(), windows.end(), first) == windows.end();
      },
      5000));
  std::string out;
  EXPECT_TRUE(waitForOutput(*app, "Onboarding complete — scheduler armed (lock 0:00 → 6:00).", out, 10000))
      << out;
  EXPECT_EQ(app->state(), QProcess::Running);
  const auto defaults = box.readDefaults().value_or(Value::Dictionary{});
  EXPECT_EQ(defaults.count("onboardingComplete") ? defaults.at("onboardingComplete") : Value(false),
            Value(true));
  EXPECT_TRUE(box.agentLoaded());
  EXPECT_EQ(quitWith(kQ), 0);
}

TEST_F(WindowedE2E, ASecondStartHandsOverToTheRunningApp) {
  box.writeDefaults({{"onboardingComplete", true}, {"blockStartHour", 23}, {"blockEndHour", 6}});
  app = box.start({}, at("2026-12-16 12:00:00"));
  ASSERT_TRUE(waitUntil([&] { return settingsWindowShown(); }, 60000))
      << app->readAllStandardError().toStdString();
  EXPECT_EQ(readFile("/proc/" + std::to_string(app->processId()) + "/maps").find("_dri.so"),
            std::string::npos)
      << "a start that opens the settings loads no OpenGL driver";

  // Another application's window over it.
  conn->createWindow(kLeft - 50, kTop - 20, 600, 720);
  ASSERT_TRUE(waitUntil([&] { return near(conn->pixel(kLeft + 5, kTop + 5), 255, 255, 255); }, 5000));

  const Result r = box.run({}, at("2026-12-16 12:00:10"), 20000);
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(waitUntil([&] { return settingsWindowShown(); }, 5000))
      << "the running app's window came forward";
  const auto windows = conn->mappedWindows();
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back(), std::to_string(kLeft) + " " + std::to_string(kTop) + " 460 660 0");
  EXPECT_EQ(app->state(), QProcess::Running);

  // The nightly lock is no windowed app: it runs as ever. Neither process loads Qt's widgets.
  second = box.start({"--scheduled"}, at("2026-12-16 23:30:00"));
  std::string out;
  ASSERT_TRUE(waitForOutput(*second, "Accessibility permission OK.", out, 20000)) << out;
  const std::string maps = readFile("/proc/" + std::to_string(second->processId()) + "/maps");
  EXPECT_NE(maps.find("libQt6Gui"), std::string::npos);
  EXPECT_EQ(maps.find("libQt6Widgets"), std::string::npos);
  EXPECT_EQ(readFile("/proc/" + std::to_string(app->processId()) + "/maps").find("libQt6Widgets"),
            std::string::npos);
  second->kill();
  second->waitForFinished(5000);
}

}  // namespace
}  // namespace nocten::e2e
