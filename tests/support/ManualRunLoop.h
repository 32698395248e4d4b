#pragma once

#include <mutex>
#include <thread>

#include "core/RunLoop.h"

namespace nocten::test {

// A run loop with virtual time: nothing runs until the test advances it, and then every due action
// runs in deadline order (ties in the order they were queued). Serial queues and background timers
// run on the test's thread too, so a whole night is deterministic and takes microseconds.
class ManualRunLoop final : public RunLoop {
 public:
  explicit ManualRunLoop(QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(23, 0)));
  ~ManualRunLoop() override;

  QDateTime now() const override;
  double uptime() const override;
  void post(std::function<void()> action) override;
  void after(double seconds, std::function<void()> action) override;
  TimerRef schedule(double interval, bool repeats, std::function<void()> action) override;
  TimerRef scheduleInBackground(double interval, std::function<void()> action) override;
  std::shared_ptr<SerialQueue> makeSerialQueue(const std::string& label) override;
  bool isMainThread() const override;
  void drainQueues() override {}
  void runFor(double seconds) override { advance(seconds); }

  // Runs everything due within the next `seconds`, then leaves the clock there.
  void advance(double seconds);
  // Runs everything due now, including what that queues for now.
  void runPending() { advance(0); }
  // Moves the wall clock (not uptime) to the given local time.
  void setWallClock(const QDateTime& time);
  [[nodiscard]] std::size_t pendingCount() const;
  // Drops everything pending (the end of a test, before the doubles its actions hold go away).
  void clear();
  // After the process has exited nothing more runs, as in a real process.
  void halt() { halted_ = true; }
  void resume() { halted_ = false; }
  [[nodiscard]] bool halted() const { return halted_; }
  [[nodiscard]] double elapsed() const;

 private:
  struct Item;
  class ManualTimer;
  class ManualQueue;
  void enqueue(double deadline, std::function<void()> action, std::shared_ptr<ManualTimer> timer);

  mutable std::recursive_mutex mutex_;
  std::thread::id mainThread_;
  QDateTime wallStart_;
  double elapsed_ = 0;
  std::uint64_t sequence_ = 0;
  bool halted_ = false;
  std::vector<Item>* items_;
};

}  // namespace nocten::test
