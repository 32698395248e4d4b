#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "core/UserDefaults.h"
#include "lock/AccessibilityCardTicker.h"
#include "lock/LockClock.h"
#include "tests/support/Fixture.h"

namespace nocten {
namespace {

using test::PlatformTest;

class LockClockTest : public PlatformTest {};

TEST_F(LockClockTest, TicksEverySecondFromItsStartAndReadsTheFormatAtEachTick) {
  loop.setWallClock(QDateTime(QDate(2026, 3, 5), QTime(21, 5, 59, 500)));
  UserDefaults::standard().set("use24HourClock", true);
  LockClock clock;
  EXPECT_TRUE(clock.text().isEmpty());

  clock.setRunning(true);
  EXPECT_EQ(clock.text(), "21:05");
  EXPECT_TRUE(clock.use24Hour());
  // The ticks count from the start, not from the turn of the minute.
  loop.advance(0.6);
  EXPECT_EQ(clock.text(), "21:05");
  loop.advance(0.4);
  EXPECT_EQ(clock.text(), "21:06");

  UserDefaults::standard().set("use24HourClock", false);
  loop.advance(0.99);
  EXPECT_EQ(clock.text(), "21:06");
  loop.advance(0.01);
  EXPECT_EQ(clock.text(), "9:06");
  EXPECT_EQ(clock.amPm(), "PM");
  EXPECT_FALSE(clock.use24Hour());
}

TEST_F(LockClockTest, StoppedClockKeepsNoTimerAndNotifiesNothing) {
  LockClock clock;
  const std::size_t idle = loop.pendingCount();
  clock.setRunning(true);
  EXPECT_EQ(loop.pendingCount(), idle + 1);
  QSignalSpy texts(&clock, &LockClock::textChanged);
  clock.setRunning(false);
  loop.advance(120);
  EXPECT_EQ(texts.count(), 0);

  // Running again shows the time at once.
  clock.setRunning(true);
  EXPECT_EQ(texts.count(), 1);
}

TEST_F(LockClockTest, ClockGoneWhileRunningLeavesATimerThatDoesNothing) {
  auto clock = std::make_unique<LockClock>();
  clock->setRunning(true);
  clock.reset();
  loop.advance(5);
}

class AccessibilityCardTickerTest : public PlatformTest {};

TEST_F(AccessibilityCardTickerTest, FlipsEveryOnePointFourSecondsStartingOff) {
  AccessibilityCardTicker ticker;
  ticker.setRunning(true);
  EXPECT_FALSE(ticker.toggleOn());
  loop.advance(1.39);
  EXPECT_FALSE(ticker.toggleOn());
  loop.advance(0.01);
  EXPECT_TRUE(ticker.toggleOn());
  loop.advance(1.4);
  EXPECT_FALSE(ticker.toggleOn());
  loop.advance(1.4);
  EXPECT_TRUE(ticker.toggleOn());
}

TEST_F(AccessibilityCardTickerTest, StopsWhenStoppedAndCountsAfreshWhenStartedAgain) {
  AccessibilityCardTicker ticker;
  ticker.setRunning(true);
  loop.advance(1.0);
  ticker.setRunning(false);
  loop.advance(10);
  EXPECT_FALSE(ticker.toggleOn());
  ticker.setRunning(true);
  loop.advance(1.0);
  EXPECT_FALSE(ticker.toggleOn());
  loop.advance(0.4);
  EXPECT_TRUE(ticker.toggleOn());
}

}  // namespace
}  // namespace nocten
