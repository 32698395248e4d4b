#include <gtest/gtest.h>

#include <QQuickItem>

#include "core/UserDefaults.h"
#include "lock/BypassController.h"
#include "lock/ScreenManager.h"
#include "platform/KeyCodes.h"
#include "tests/views/support/ViewTest.h"

namespace nocten::test {
namespace {

// The views with the real controllers, given exactly what the lock controller hands its windows.
class LockControllersViewTest : public ViewTest {
 protected:
  LockControllersViewTest() {
    auto& defaults = UserDefaults::standard();
    defaults.set("onboardingComplete", true);
    defaults.set("blockStartHour", 23);
    defaults.set("use24HourClock", true);
    loop.setWallClock(QDateTime(QDate(2026, 12, 16), QTime(23, 30)));
    fake.screens.list = {Screen{{0, 0, 1280, 800}, {0, 0, 1280, 775}, "A"}};
  }

  FakeWindow* windowShowing(const char* view) const {
    for (FakeWindow* w : fake.windows.visibleWindows()) {
      if (w->source.toString().endsWith(view)) return w;
    }
    return nullptr;
  }

  QQuickItem* showAsTheLockDoes(const char* view, QSize size) {
    FakeWindow* host = windowShowing(view);
    EXPECT_NE(host, nullptr) << view;
    if (!host) return nullptr;
    return show(host->source.toString().mid(QStringLiteral("qrc:/").size()), host->contentProperties, size);
  }

  void holdEveryKey() {
    std::uint64_t flags = EventFlags::nonCoalesced;
    for (const auto& key : manager.bypassController().requiredKeys()) {
      if (key.isModifier) {
        flags |= modifierSideBit(key.keyCode);
        fake.keyboardTaps.send({KeyEventType::flagsChanged, key.keyCode, flags});
      } else {
        fake.keyState.down.insert(key.keyCode);
        fake.keyboardTaps.send({KeyEventType::keyDown, key.keyCode, flags});
      }
    }
  }

  QString text(const char* name) { return find(name)->property("text").toString(); }

  ScreenManager manager;
};

TEST_F(LockControllersViewTest, TheOverlayShowsTheDrawnKeysTheHoldAndTheConfirmation) {
  manager.activate(true);
  ASSERT_TRUE(showAsTheLockDoes("BlockerOverlayView.qml", QSize(1280, 800)));
  wait(4);
  EXPECT_EQ(text("statusText"), "Good night. Time to sleep.");
  EXPECT_EQ(text("clockText"), "23:30");
  QStringList labels;
  for (const auto& key : manager.bypassController().requiredKeys())
    labels << QString::fromStdString(key.label);
  QStringList shown;
  for (QQuickItem* cap : find("keyRow")->childItems()) {
    if (QObject* label = findObject(cap, "keyLabel")) shown << label->property("text").toString();
  }
  EXPECT_EQ(shown, labels);

  holdEveryKey();
  wait(10.05);
  EXPECT_EQ(text("statusText"), "Keep holding...");
  EXPECT_EQ(text("secondsCounter"), "20");
  grab("real-overlay-holding");

  wait(20.5);
  ASSERT_EQ(manager.state(), ScreenManager::State::grace);
  EXPECT_EQ(text("unlockedText"), "Unlocked. Let go.");
  EXPECT_TRUE(find("graceLine")->isVisible());
  grab("real-overlay-confirmation");
}

TEST_F(LockControllersViewTest, ThePillCountsTheGraceDown) {
  manager.activate(true);
  holdEveryKey();
  wait(30.5);
  for (const auto& key : manager.bypassController().requiredKeys()) fake.keyState.down.erase(key.keyCode);
  wait(4);
  ASSERT_TRUE(showAsTheLockDoes("GraceCountdownView.qml", QSize(260, 90)));
  const int left = manager.graceSecondsRemaining();
  EXPECT_EQ(text("graceText"),
            QStringLiteral("%1:%2 remaining").arg(left / 60).arg(left % 60, 2, 10, QChar('0')));
  wait(60);
  EXPECT_EQ(manager.graceSecondsRemaining(), left - 60);
  EXPECT_EQ(text("graceText"),
            QStringLiteral("%1:%2 remaining").arg((left - 60) / 60).arg((left - 60) % 60, 2, 10, QChar('0')));
  grab("real-pill");
}

TEST_F(LockControllersViewTest, TheCardsButtonRunsTheActionTheLockGaveIt) {
  int opened = 0;
  manager.setOpenAccessibilitySettings([&] { ++opened; });
  fake.accessibility.trusted = false;
  manager.activate(false);
  QQuickItem* card = showAsTheLockDoes("AccessibilityCardView.qml", QSize(440, 330));
  ASSERT_TRUE(card);
  QMetaObject::invokeMethod(card, "openSettings");
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace nocten::test
