#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <filesystem>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/Screenshots.h"
#include "tests/e2e/support/X11Tools.h"

namespace nocten::e2e {
namespace {

// Blocking hours around the current hour, so that a nightly run blocks now.
Value::Dictionary tonight(Value::Dictionary extra = {}) {
  const int hour = QDateTime::currentDateTime().time().hour();
  Value::Dictionary defaults{{"onboardingComplete", true},
                             {"blockStartHour", hour},
                             {"blockEndHour", (hour + 2) % 24},
                             {"use24HourClock", true}};
  for (auto& [key, value] : extra) defaults.insert_or_assign(key, value);
  return defaults;
}

// Counts the pixels of a box that are not black (the overlay's text and ring).
int litPixels(XConnection& x, int left, int top, int width, int height) {
  return x.countPixels(left, top, width, height, [](const Rgb& c) { return !isBlack(c); });
}

// Whether the overlay on the screen at `left` has faded in: its white text at full strength.
bool overlayShown(XConnection& x, int left) {
  return isBlack(x.pixel(left + 20, 20)) && x.countPixels(left + 440, 150, 400, 500, isWhite) > 20;
}

TEST(NightE2E, EarlyExitsPrintTheirLine) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  const int hour = QDateTime::currentDateTime().time().hour();
  struct Case {
    Value::Dictionary defaults;
    std::string line;
  };
  const Case cases[] = {
      {{}, "Onboarding not complete — not blocking. Exiting."},
      {tonight({{"blockingEnabled", false}}), "Nocten is disabled by the user — not blocking. Exiting."},
      {tonight({{"blockStartHour", (hour + 2) % 24}, {"blockEndHour", (hour + 3) % 24}}),
       "Outside blocking hours (" + std::to_string((hour + 2) % 24) + ":00–" +
           std::to_string((hour + 3) % 24) + ":00). Exiting."},
  };
  for (const auto& c : cases) {
    Sandbox box;
    box.writeDefaults(c.defaults);
    const Result r = box.run({"--scheduled"}, box.environment(x->display()));
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.out, "Accessibility permission OK.\n" + c.line + "\n");
    EXPECT_EQ(r.exitCode, 0);
  }
}

class LockedNightE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XServer::startXorgDummy(2560, 800);
    ASSERT_TRUE(x) << "Xorg with the dummy driver did not start";
    ASSERT_TRUE(x->xrandr({"--setmonitor", "A", "1280/300x800/200+0+0", "none"}));
    ASSERT_TRUE(x->xrandr({"--setmonitor", "B", "1280/300x800/200+1280+0", "none"}));
    conn = std::make_unique<XConnection>(x->display());
    ASSERT_TRUE(conn->ok());
    client = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(x->display()));
    client->setProcessEnvironment(env);
    client->start(NOCTEN_KEY_CLIENT, {});
    ASSERT_TRUE(waitForOutput(*client, "ready", clientOut, 10000));
  }
  void TearDown() override {
    if (app && app->state() != QProcess::NotRunning) {
      app->kill();
      app->waitForFinished(5000);
    }
    if (client) {
      client->kill();
      client->waitForFinished(5000);
    }
  }

  // Types a key (X11 keycode) and tells whether the client saw it.
  bool clientReceives(unsigned keycode) {
    clientOut.clear();
    client->readAllStandardOutput();
    conn->key(keycode, true);
    conn->key(keycode, false);
    return waitForOutput(*client, "press " + std::to_string(keycode), clientOut, 1500);
  }

  std::unique_ptr<XServer> x;
  std::unique_ptr<XConnection> conn;
  std::unique_ptr<QProcess> client;
  std::string clientOut;
  std::unique_ptr<QProcess> app;
  Sandbox box;
};

TEST_F(LockedNightE2E, EveryScreenIsCoveredAndTheKeyboardIsTakenUntilSigterm) {
  ASSERT_TRUE(clientReceives(38)) << "the client has the keyboard before the night";
  box.writeDefaults(tonight());
  app = box.start({"--scheduled"}, box.environment(x->display()));
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Accessibility permission OK.", out, 10000)) << out;
  // The fade-in of windows and content ends 3.75 s after the windows are shown.
  const bool shown = waitUntil([&] { return overlayShown(*conn, 0) && overlayShown(*conn, 1280); }, 30000);
  if (!shown) saveScreenshot(*conn, "e2e-night-overlay-not-shown");
  EXPECT_TRUE(shown);
  ASSERT_EQ(app->state(), QProcess::Running) << app->readAllStandardError().toStdString();

  for (int screenLeft : {0, 1280}) {
    EXPECT_TRUE(isBlack(conn->pixel(screenLeft + 20, 20))) << screenLeft;
    EXPECT_TRUE(isBlack(conn->pixel(screenLeft + 1260, 780))) << screenLeft;
    EXPECT_GT(litPixels(*conn, screenLeft + 440, 150, 400, 500), 20)
        << "overlay on the screen at " << screenLeft;
  }
  conn->screenshot(std::string(NOCTEN_ARTIFACTS_DIR) + "/e2e-night-two-screens.ppm");
  EXPECT_FALSE(clientReceives(38)) << "keys go to the lock, not to the focused client";
  EXPECT_FALSE(clientReceives(57));

  // A quit request is refused while the lock is up.
  ::kill(static_cast<pid_t>(app->processId()), SIGINT);
  ASSERT_TRUE(waitForOutput(*app, "Terminate blocked — still in blocking hours.", out, 5000)) << out;
  EXPECT_EQ(app->state(), QProcess::Running);

  // A screen plugged in during the night is covered within a second.
  ASSERT_TRUE(x->xrandr({"--fb", "3584x800"}));
  ASSERT_TRUE(x->xrandr({"--setmonitor", "C", "1024/300x800/200+2560+0", "none"}));
  EXPECT_TRUE(
      waitUntil([&] { return isBlack(conn->pixel(2600, 20)) && isBlack(conn->pixel(3500, 700)); }, 1000));
  EXPECT_TRUE(waitUntil([&] { return litPixels(*conn, 2560 + 312, 150, 400, 500) > 20; }))
      << "overlay on the added screen";
  // The refused quit left the night running: it covered the new screen.
  EXPECT_EQ(app->state(), QProcess::Running);
  conn->screenshot(std::string(NOCTEN_ARTIFACTS_DIR) + "/e2e-night-three-screens.ppm");

  ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app->exitCode(), 1);
  out += app->readAllStandardOutput().toStdString();
  EXPECT_NE(out.find("SIGTERM caught — respawning via non-zero exit.\n"), std::string::npos) << out;
  EXPECT_TRUE(clientReceives(38)) << "the keyboard is given back with the process";
}

TEST(NightEndE2E, TheNightEndsByItselfAtTheEndHour) {
  auto x = XServer::startXvfb();
  ASSERT_TRUE(x);
  Sandbox box;
  box.writeDefaults({{"onboardingComplete", true}, {"blockStartHour", 23}, {"blockEndHour", 6}});
  QProcessEnvironment env = box.environment(x->display());
  env.insert("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
  env.insert("FAKETIME", "@2026-12-17 05:59:35");
  env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  env.insert("FAKETIME_DONT_RESET", "1");
  // A sanitized build wants its runtime first among the libraries; libfaketime comes first here.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
  const Result r = box.run({"--scheduled"}, env, 90000);
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("Accessibility permission OK.\n", 0), 0u) << r.out;
  const bool byCheck = r.out.find("Blocking hours ended. Exiting cleanly.\n") != std::string::npos;
  const bool byWatchdog =
      r.out.find("[watchdog] Outside blocking hours. Force exiting.\n") != std::string::npos;
  EXPECT_TRUE(byCheck || byWatchdog) << r.out;
}

}  // namespace
}  // namespace nocten::e2e
