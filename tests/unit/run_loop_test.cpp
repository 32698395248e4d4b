#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "core/QtRunLoop.h"
#include "tests/support/ManualRunLoop.h"
#include "tests/support/Wait.h"

namespace nocten {
namespace {

using test::spin;
using test::waitUntil;

TEST(QtRunLoopTest, TimersRepeatFireOnceAndStopWhenInvalidatedFromTheirOwnTick) {
  QtRunLoop loop;
  int repeats = 0, once = 0, afters = 0;
  TimerRef repeating;
  repeating = loop.schedule(0.01, true, [&] {
    if (++repeats == 3) repeating->invalidate();
  });
  TimerRef oneShot = loop.schedule(0.01, false, [&] { ++once; });
  loop.after(0.01, [&] { ++afters; });
  ASSERT_TRUE(waitUntil([&] { return repeats == 3 && once == 1 && afters == 1; }));
  EXPECT_FALSE(repeating->isValid());
  EXPECT_FALSE(oneShot->isValid());
  spin(80);
  EXPECT_EQ(repeats, 3);
  EXPECT_EQ(once, 1);
}

TEST(QtRunLoopTest, ADroppedHandleKeepsItsTimerRunningUntilInvalidated) {
  QtRunLoop loop;
  int ticks = 0;
  std::weak_ptr<Timer> weak;
  {
    TimerRef timer = loop.schedule(0.005, true, [&] { ++ticks; });
    weak = timer;
  }
  ASSERT_TRUE(waitUntil([&] { return ticks >= 2; }));
  ASSERT_TRUE(weak.lock());
  weak.lock()->invalidate();
  const int stopped = ticks;
  spin(50);
  EXPECT_EQ(ticks, stopped);
}

TEST(QtRunLoopTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
  QtRunLoop loop;
  std::vector<int> order;
  std::atomic<bool> offMain{false};
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      loop.post([&, i] {
        if (!loop.isMainThread()) offMain = true;
        order.push_back(i);
      });
    }
  });
  worker.join();
  ASSERT_TRUE(waitUntil([&] { return order.size() == 20; }));
  EXPECT_FALSE(offMain);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(QtRunLoopTest, SerialQueuesRunInOrderOffTheMainThreadAndDrainBeforeAnExit) {
  QtRunLoop loop;
  auto queue = loop.makeSerialQueue("test");
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> onMain{0};
  for (int i = 0; i < 100; ++i) {
    queue->async([&, i] {
      if (loop.isMainThread()) ++onMain;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  loop.drainQueues();
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(onMain, 0);
}

TEST(QtRunLoopTest, BackgroundTimersTickOffTheMainThreadUntilInvalidated) {
  QtRunLoop loop;
  std::atomic<int> ticks{0};
  std::atomic<bool> onMain{false};
  TimerRef timer = loop.scheduleInBackground(0.005, [&] {
    if (loop.isMainThread()) onMain = true;
    ++ticks;
  });
  waitUntil([&] { return ticks >= 3; });
  timer->invalidate();
  const int stopped = ticks;
  spin(30);
  EXPECT_GE(stopped, 3);
  EXPECT_EQ(ticks, stopped);
  EXPECT_FALSE(onMain);
}

TEST(ManualRunLoopTest, RunsDueWorkInDeadlineOrderAtItsVirtualTime) {
  test::ManualRunLoop loop(QDateTime(QDate(2026, 3, 5), QTime(23, 0)));
  std::vector<std::string> order;
  loop.after(2.0, [&] { order.push_back("after 2 at " + loop.now().toString("HH:mm:ss").toStdString()); });
  auto timer =
      loop.schedule(1.0, true, [&] { order.push_back("tick " + std::to_string(int(loop.elapsed()))); });
  loop.post([&] { order.push_back("post"); });
  loop.advance(3.5);
  timer->invalidate();
  loop.advance(10);
  // At 2 s the delay queued first runs before the timer's second tick, queued at its first.
  EXPECT_EQ(order, (std::vector<std::string>{"post", "tick 1", "after 2 at 23:00:02", "tick 2", "tick 3"}));
  EXPECT_DOUBLE_EQ(loop.elapsed(), 13.5);
  EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
}  // namespace nocten
