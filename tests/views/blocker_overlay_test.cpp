#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>

#include "core/UserDefaults.h"
#include "tests/views/support/StandIns.h"
#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

QColor colorOf(const QObject* object, const char* property = "color") {
  return object->property(property).value<QColor>();
}

QString textOf(const QObject* object) { return object->property("text").toString(); }

class BlockerOverlayTest : public ViewTest {
 protected:
  QQuickItem* showOverlay(bool fadesIn = false) {
    screen.overlayFadesIn = fadesIn;
    return show(QStringLiteral("Nocten/Lock/BlockerOverlayView.qml"),
                {{"bypassController", QVariant::fromValue<QObject*>(&bypass)},
                 {"screenManager", QVariant::fromValue<QObject*>(&screen)}},
                QSize(1280, 800));
  }

  // What the content column is drawn with, the whole overlay's opacity included.
  double contentOpacity() { return effectiveOpacity(find("content")); }

  StandInBypassController bypass;
  StandInScreenManager screen;
};

TEST_F(BlockerOverlayTest, FadesInRisingTwentyPointsFromOneAndAQuarterSecondsAfterItIsShown) {
  QQuickItem* overlay = create(QStringLiteral("Nocten/Lock/BlockerOverlayView.qml"),
                               {{"bypassController", QVariant::fromValue<QObject*>(&bypass)},
                                {"screenManager", QVariant::fromValue<QObject*>(&screen)}},
                               QSize(1280, 800));
  ASSERT_TRUE(overlay);
  screen.update([](auto& s) { s.overlayFadesIn = true; });
  EXPECT_FALSE(overlay->property("appeared").toBool());
  EXPECT_EQ(overlay->opacity(), 0);

  window->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(overlay->property("appeared").toBool());
  const double restingY = (800 - find("content")->height()) / 2;
  wait(1.2);
  EXPECT_EQ(contentOpacity(), 0);
  EXPECT_NEAR(find("content")->y(), restingY + 20, 0.01);
  grab(QStringLiteral("overlay-not-appeared"));
  // Overlay and column both take part: the column is drawn at the square of the progress.
  wait(1.3);
  EXPECT_GT(overlay->opacity(), 0.3);
  EXPECT_LT(overlay->opacity(), 0.95);
  EXPECT_NEAR(contentOpacity(), overlay->opacity() * overlay->opacity(), 1e-6);
  EXPECT_GT(find("content")->y(), restingY);
  wait(1.3);
  EXPECT_EQ(overlay->opacity(), 1);
  EXPECT_EQ(contentOpacity(), 1);
  EXPECT_DOUBLE_EQ(find("content")->y(), restingY);
  // Read only when appearing.
  screen.update([](auto& s) { s.overlayFadesIn = false; });
  EXPECT_EQ(overlay->opacity(), 1);
}

TEST_F(BlockerOverlayTest, WithoutFadeInIsFullyVisibleAtOnceAndNotMoved) {
  ASSERT_TRUE(showOverlay(false));
  EXPECT_EQ(contentOpacity(), 1);
  EXPECT_DOUBLE_EQ(find("content")->y(), (800 - find("content")->height()) / 2);
}

TEST_F(BlockerOverlayTest, LockedShowsTheClockTheKeysWithTheHeldOnesLitAndTheStatus) {
  ASSERT_TRUE(showOverlay());
  bypass.press({56, 1});
  wait(0.2);

  EXPECT_TRUE(find("clock")->isVisible());
  EXPECT_FALSE(find("secondsCounter")->isVisible());
  EXPECT_FALSE(find("ringArc")->isVisible());
  EXPECT_TRUE(find("ringTrack")->isVisible());
  EXPECT_FALSE(find<QObject>("ringTicker")->property("running").toBool());
  EXPECT_EQ(textOf(find("title")), "NOCTEN");
  expectColor(colorOf(find("title")), white(0.45));
  EXPECT_EQ(textOf(find("statusText")), "Good night. Time to sleep.");
  expectColor(colorOf(find("statusText")), white(0.4));
  EXPECT_EQ(effectiveOpacity(find("hint")), 1);
  EXPECT_EQ(textOf(find("hint")), "Space to reshuffle keys");
  EXPECT_FALSE(find("unlockConfirm")->isVisible());

  struct Cap {
    const char* name;
    QSizeF size;
    bool pressed;
    QColor fill;
    QColor border;
    QColor label;
    int fontSize;
  };
  const Cap caps[] = {
      {"key_56", {80, 68}, true, white(1), white(0), QColor(Qt::black), 13},
      {"key_61", {80, 68}, false, white(0.05), white(0.15), white(0.7), 13},
      {"key_0", {68, 68}, false, white(0.08), white(0.15), white(0.7), 28},
      {"key_1", {68, 68}, true, white(1), white(0), QColor(Qt::black), 28},
      {"key_40", {68, 68}, false, white(0.08), white(0.15), white(0.7), 28},
  };
  double previousRight = -1;
  for (const auto& cap : caps) {
    SCOPED_TRACE(cap.name);
    QQuickItem* key = find(cap.name);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), cap.size);
    EXPECT_EQ(key->property("isPressed").toBool(), cap.pressed);
    expectColor(colorOf(key->findChild<QObject*>("keyFill")), cap.fill);
    expectColor(key->findChild<QObject*>("keyBorder")
                    ->property("border")
                    .value<QObject*>()
                    ->property("color")
                    .value<QColor>(),
                cap.border);
    QObject* label = key->findChild<QObject*>("keyLabel");
    expectColor(colorOf(label), cap.label);
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), cap.fontSize);
    const QRectF rect = sceneRect(key);
    if (previousRight >= 0) {
      EXPECT_NEAR(rect.left() - previousRight, 14, 1e-6);
    }
    previousRight = rect.right();
  }
  EXPECT_EQ(textOf(find("key_0")->findChild<QObject*>("keyLabel")), "A");
  grab(QStringLiteral("overlay-locked"));

  // A reshuffle notice replaces the status while it lasts, in a brighter white.
  bypass.setJustReshuffled(true);
  EXPECT_EQ(textOf(find("statusText")), "Keys reshuffled");
  expectColor(colorOf(find("statusText")), white(0.6));
  grab(QStringLiteral("overlay-reshuffled"));
  // The new keys show at once.
  bypass.setKeys(
      {{"L.Ctrl", 59, true}, {"R.Shift", 60, true}, {"W", 13, false}, {"E", 14, false}, {"J", 38, false}});
  EXPECT_EQ(textOf(find("key_13")->findChild<QObject*>("keyLabel")), "W");
  EXPECT_EQ(findObject(find("blockerOverlay"), QStringLiteral("key_0")), nullptr);
  EXPECT_FALSE(find("key_59")->property("isPressed").toBool());
  bypass.setJustReshuffled(false);
  EXPECT_EQ(textOf(find("statusText")), "Good night. Time to sleep.");
}

TEST_F(BlockerOverlayTest, KeyCapLightsUpOverATenthOfASecond) {
  ASSERT_TRUE(showOverlay());
  QObject* fill = find("key_0")->findChild<QObject*>("keyFill");
  bypass.press({0});
  wait(0.048);
  const QColor midway = colorOf(fill);
  EXPECT_GT(midway.alphaF(), 0.2);
  EXPECT_LT(midway.alphaF(), 1.0);
  wait(0.1);
  expectColor(colorOf(fill), white(1));
}

TEST_F(BlockerOverlayTest, HoldingEveryKeyGrowsTheRingAndCountsDownOnEveryFrame) {
  struct Row {
    double progress;
    QColor colour;
    const char* seconds;
  };
  const QColor red = QColor::fromRgbF(1.0f, 69 / 255.0f, 58 / 255.0f, 0.8f);
  const Row rows[] = {{0.4, white(0.3), "18"}, {0.8, white(0.5), "6"}, {0.81, red, "6"}};
  ASSERT_TRUE(showOverlay());
  bypass.pressAll();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.progress);
    // No notification: the ring reads the controller on the next frame.
    bypass.setProgress(row.progress);
    wait(0.02);
    EXPECT_TRUE(find<QObject>("ringTicker")->property("running").toBool());
    EXPECT_TRUE(find("ringArc")->isVisible());
    expectColor(colorOf(find("ringArc"), "strokeColor"), row.colour);
    EXPECT_TRUE(find("secondsCounter")->isVisible());
    EXPECT_FALSE(find("clock")->isVisible());
    EXPECT_EQ(find("secondsCounter")->property("text").toString(), row.seconds);
    EXPECT_EQ(textOf(find("statusText")), "Keep holding...");
    for (const char* key : {"key_56", "key_61", "key_0", "key_1", "key_40"}) {
      EXPECT_TRUE(find(key)->property("isPressed").toBool()) << key;
    }
    wait(0.5);
    grab(QStringLiteral("overlay-held-%1").arg(row.progress));
  }

  // Letting go of one key: the clock returns, the ring stops and shows nothing, the status goes back.
  bypass.setProgress(0);
  bypass.press({56, 61, 0, 1});
  wait(0.4);
  EXPECT_FALSE(find<QObject>("ringTicker")->property("running").toBool());
  EXPECT_FALSE(find("ringArc")->isVisible());
  EXPECT_TRUE(find("clock")->isVisible());
  EXPECT_FALSE(find("secondsCounter")->isVisible());
  EXPECT_EQ(textOf(find("statusText")), "Good night. Time to sleep.");
  const int reads = bypass.reads;
  wait(1.0);
  EXPECT_EQ(bypass.reads, reads) << "the paused ring read the controller";
}

TEST_F(BlockerOverlayTest, StatusCrossFadesOnAStatusChangeButNotOnAReshuffleAlone) {
  ASSERT_TRUE(showOverlay());
  QQuickItem* status = find("statusText");
  bypass.pressAll();
  wait(0.15);
  EXPECT_GT(status->opacity(), 0.2);
  EXPECT_LT(status->opacity(), 0.8);
  wait(0.2);
  EXPECT_EQ(status->opacity(), 1);

  bypass.setJustReshuffled(true);
  EXPECT_EQ(status->opacity(), 1);
  EXPECT_EQ(textOf(status), "Keys reshuffled");
}

TEST_F(BlockerOverlayTest, ConfirmationReplacesRingKeysAndHintAndShowsTheGraceLineOnlyInGrace) {
  struct Row {
    const char* name;
    const char* state;
    int seconds;
    bool graceLine;
    const char* graceText;
  };
  const Row rows[] = {
      {"overlay-confirm-grace", "grace", 299, true, "Relocking in 4:59"},
      {"overlay-confirm-grace-300", "grace", 300, true, "Relocking in 5:00"},
      {"overlay-confirm-blocked", "blocked", 300, false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    screen.update([](auto& s) {
      s.showUnlockConfirm = false;
      s.state = "blocked";
    });
    ASSERT_TRUE(showOverlay());
    bypass.pressAll();
    bypass.setProgress(1);
    wait(0.1);
    screen.update([&](auto& s) {
      s.showUnlockConfirm = true;
      s.state = row.state;
      s.graceSecondsRemaining = row.seconds;
    });
    bypass.setProgress(0);
    bypass.press({});
    wait(0.2);
    EXPECT_GT(find("ringTimeline")->opacity(), 0);
    EXPECT_LT(find("ringTimeline")->opacity(), 1);
    wait(0.3);
    EXPECT_EQ(find("ringTimeline")->opacity(), 0);
    EXPECT_EQ(find("keyRow")->opacity(), 0);
    EXPECT_EQ(find("hint")->opacity(), 0);
    EXPECT_EQ(textOf(find("statusText")), "");
    EXPECT_TRUE(find("unlockConfirm")->isVisible());
    EXPECT_EQ(find("unlockConfirm")->opacity(), 1);
    EXPECT_EQ(textOf(find("unlockedText")), "Unlocked. Let go.");
    EXPECT_EQ(find("graceLine")->isVisible(), row.graceLine);
    if (row.graceText) {
      EXPECT_EQ(textOf(find("graceLine")), row.graceText);
    }
    grab(QString::fromLatin1(row.name));
  }
}

TEST_F(BlockerOverlayTest, FadingOutTakesTheColumnToNothingOverOneSecondAndKeepsTheBackdrop) {
  ASSERT_TRUE(showOverlay());
  screen.update([](auto& s) { s.isFadingOut = true; });
  wait(0.5);
  EXPECT_GT(contentOpacity(), 0);
  EXPECT_LT(contentOpacity(), 1);
  wait(0.55);
  EXPECT_EQ(contentOpacity(), 0);
  EXPECT_EQ(effectiveOpacity(find("backdrop")), 1);
  EXPECT_TRUE(find("backdrop")->isVisible());
  const QImage image = grab(QStringLiteral("overlay-fading-out"));
  EXPECT_EQ(image.pixelColor(640, 400), QColor(Qt::black));
}

TEST_F(BlockerOverlayTest, FadingOutGivesNothingWhateverAppearedIs) {
  screen.update([](auto& s) { s.isFadingOut = true; });
  ASSERT_TRUE(showOverlay(true));
  wait(4);
  EXPECT_EQ(contentOpacity(), 0);
}

TEST_F(BlockerOverlayTest, ClockFollowsTheSettingInTwelveAndTwentyFourHourForm) {
  struct Row {
    const char* name;
    QTime time;
    bool use24Hour;
    const char* text;
    const char* amPm;
  };
  const Row rows[] = {
      {"overlay-clock-0905-24h", QTime(9, 5), true, "09:05", nullptr},
      {"overlay-clock-0905-12h", QTime(9, 5), false, "9:05", "AM"},
      {"overlay-clock-2105-24h", QTime(21, 5), true, "21:05", nullptr},
      {"overlay-clock-2105-12h", QTime(21, 5), false, "9:05", "PM"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    loop.setWallClock(QDateTime(QDate(2026, 3, 6), row.time));
    UserDefaults::standard().set("use24HourClock", row.use24Hour);
    ASSERT_TRUE(showOverlay());
    EXPECT_EQ(find("clockText")->property("text").toString(), row.text);
    EXPECT_EQ(find("amPm")->isVisible(), row.amPm != nullptr);
    if (row.amPm) {
      EXPECT_EQ(textOf(find("amPm")), row.amPm);
      // Under the clock's bottom centre, 10 pt further down.
      const QRectF clock = sceneRect(find("clock"));
      const QRectF amPm = sceneRect(find("amPm"));
      EXPECT_NEAR(amPm.bottom(), clock.bottom() + 10, 1e-6);
      EXPECT_NEAR(amPm.center().x(), clock.center().x(), 1e-6);
    }
    // Never narrower than "00:00".
    EXPECT_GE(find("clock")->width(), 4 * 20.0);
    grab(QString::fromLatin1(row.name));
  }
}

TEST_F(BlockerOverlayTest, SwitchingTheClockFormatShowsAtTheNextTick) {
  loop.setWallClock(QDateTime(QDate(2026, 3, 6), QTime(21, 5)));
  UserDefaults::standard().set("use24HourClock", true);
  ASSERT_TRUE(showOverlay());
  EXPECT_EQ(find("clockText")->property("text").toString(), "21:05");
  UserDefaults::standard().set("use24HourClock", false);
  wait(0.9);
  EXPECT_EQ(find("clockText")->property("text").toString(), "21:05");
  wait(0.2);
  EXPECT_EQ(find("clockText")->property("text").toString(), "9:05");
  EXPECT_TRUE(find("amPm")->isVisible());
}

}  // namespace
}  // namespace nocten::test
