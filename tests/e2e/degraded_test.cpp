#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QImage>

#include "tests/e2e/support/E2E.h"
#include "tests/e2e/support/X11Tools.h"
#include "tests/support/Wait.h"

namespace nocten::e2e {
namespace {

TEST(DegradedE2E, WithoutADisplayTheNightShowsTheCardDoesNotBlockAndMayQuit) {
  Sandbox box;
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  const QString snapshots = QString::fromStdString(box.home()) + "/snapshots";
  QDir().mkpath(snapshots);
  QProcessEnvironment env = box.environment();
  env.insert("NOCTEN_WINDOW_SNAPSHOTS", snapshots);
  auto app = box.start({"--scheduled"}, env);
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Showing the permission card and watching.\n", out, 10000)) << out;
  EXPECT_EQ(out,
            "WARNING: Accessibility not granted — Nocten will NOT lock the screen tonight (P2.2r).\n"
            "To fix: System Settings → Privacy & Security → Accessibility → add/enable Nocten\n"
            "[a11y] Accessibility is OFF — NOT locking the screen (P2.2r). Showing the permission card and "
            "watching.\n");

  // The first picture, once it is written whole.
  QStringList shots;
  QImage card;
  ASSERT_TRUE(waitUntil([&] {
    shots = QDir(snapshots).entryList({"*.png"}, QDir::Files, QDir::Name);
    return !shots.isEmpty() && card.load(snapshots + "/" + shots.front());
  }));
  ASSERT_EQ(shots.size(), 1) << "the card is the night's only window";
  EXPECT_GE(card.width(), 440);
  EXPECT_GE(card.height(), 220);
  QDir().mkpath(NOCTEN_ARTIFACTS_DIR);
  card.save(QString(NOCTEN_ARTIFACTS_DIR) + "/e2e-degraded-card.png");

  // Over one Accessibility poll nothing changes: no line, no exit.
  spinWhile([&] { return app->state() == QProcess::Running && app->bytesAvailable() == 0; }, 3500);
  EXPECT_EQ(app->state(), QProcess::Running);
  EXPECT_TRUE(app->readAllStandardOutput().isEmpty());

  ::kill(static_cast<pid_t>(app->processId()), SIGINT);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app->exitCode(), 0);
  EXPECT_TRUE(app->readAllStandardOutput().isEmpty()) << "a degraded night quits without a word";
}

TEST(DegradedE2E, ADisplayThatComesUpLaterStartsNoLockBehindTheUsersBack) {
  const auto display = ReservedDisplay::reserve();
  ASSERT_TRUE(display);
  Sandbox box;
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  auto app = box.start({"--scheduled"}, box.environment(display->display()));
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Showing the permission card and watching.\n", out, 10000)) << out;

  auto x = XServer::startXvfbOn(*display);
  ASSERT_TRUE(x);
  XConnection conn(display->display());
  ASSERT_TRUE(conn.ok());
  // Over two Accessibility polls with the display there, nothing starts.
  spinWhile(
      [&] {
        out += app->readAllStandardOutput().toStdString();
        return out.find("[a11y] Accessibility granted") == std::string::npos &&
               app->state() == QProcess::Running;
      },
      7000);
  EXPECT_EQ(out.find("[a11y] Accessibility granted"), std::string::npos) << out;
  EXPECT_TRUE(conn.canGrabKeyboard()) << "the night took the keyboard";
  EXPECT_EQ(app->state(), QProcess::Running);

  ::kill(static_cast<pid_t>(app->processId()), SIGINT);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitCode(), 0);
}

}  // namespace
}  // namespace nocten::e2e
