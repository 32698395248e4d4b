#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QThread>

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

  // A picture appears whole under its name, and only once it reads as one.
  QStringList shots;
  QImage card;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        shots = QDir(snapshots).entryList({"*.png"}, QDir::Files, QDir::Name);
        return !shots.isEmpty() && card.load(snapshots + "/" + shots.front());
      },
      10000));
  ASSERT_EQ(shots.size(), 1) << "the card is the night's only window";
  EXPECT_GE(card.width(), 440);
  EXPECT_GE(card.height(), 220);
  QDir().mkpath(NOCTEN_ARTIFACTS_DIR);
  card.save(QString(NOCTEN_ARTIFACTS_DIR) + "/e2e-degraded-card.png");

  QThread::msleep(3500);  // one Accessibility poll: nothing changes
  EXPECT_EQ(app->state(), QProcess::Running);
  EXPECT_TRUE(app->readAllStandardOutput().isEmpty());

  ::kill(static_cast<pid_t>(app->processId()), SIGINT);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app->exitCode(), 0);
  EXPECT_TRUE(app->readAllStandardOutput().isEmpty()) << "a degraded night quits without a word";
}

TEST(DegradedE2E, ADisplayThatComesUpLaterStartsNoLockBehindTheUsersBack) {
  const std::string display = XServer::freeDisplay();
  ASSERT_FALSE(display.empty());
  Sandbox box;
  const int hour = QDateTime::currentDateTime().time().hour();
  box.writeDefaults(
      {{"onboardingComplete", true}, {"blockStartHour", hour}, {"blockEndHour", (hour + 2) % 24}});
  auto app = box.start({"--scheduled"}, box.environment(display));
  std::string out;
  ASSERT_TRUE(waitForOutput(*app, "Showing the permission card and watching.\n", out, 10000)) << out;

  auto x = XServer::startXvfbOn(display);
  ASSERT_TRUE(x);
  XConnection conn(display);
  ASSERT_TRUE(conn.ok());
  QThread::msleep(7000);  // two Accessibility polls with the display there
  out += app->readAllStandardOutput().toStdString();
  EXPECT_EQ(out.find("[a11y] Accessibility granted"), std::string::npos) << out;
  EXPECT_TRUE(conn.canGrabKeyboard()) << "the night took the keyboard";
  EXPECT_EQ(app->state(), QProcess::Running);

  ::kill(static_cast<pid_t>(app->processId()), SIGINT);
  ASSERT_TRUE(app->waitForFinished(10000));
  EXPECT_EQ(app->exitCode(), 0);
}

}  // namespace
}  // namespace nocten::e2e
