#pragma once

// Time and queues. Nothing reads the clock or starts a timer except through the main RunLoop: the
// product runs Qt's loop; tests run a manual loop with virtual time.

#include <QDateTime>
#include <functional>
#include <memory>
#include <string>

namespace nocten {

class Timer {
 public:
  virtual ~Timer() = default;
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
};
using TimerRef = std::shared_ptr<Timer>;

// Runs its tasks one at a time, in the order they were queued, off the main thread.
class SerialQueue {
 public:
  virtual ~SerialQueue() = default;
  virtual void async(std::function<void()> task) = 0;
};

// A repeating main-loop timer owned by its object: it stops when stopped or destroyed, so its
// action never outlives the owner.
class OwnedTimer {
 public:
  OwnedTimer() = default;
  OwnedTimer(const OwnedTimer&) = delete;
  OwnedTimer& operator=(const OwnedTimer&) = delete;
  ~OwnedTimer() { stop(); }

  void start(double interval, std::function<void()> action);
  void stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
  }
  [[nodiscard]] bool running() const { return timer_ != nullptr; }

 private:
  TimerRef timer_;
};

class RunLoop {
 public:
  virtual ~RunLoop() = default;

  static RunLoop& main();
  // The caller keeps the loop alive while it is installed; nullptr uninstalls.
  static void install(RunLoop* loop);

  // Wall clock, local time zone of the process (TZ).
  virtual QDateTime now() const = 0;
  // Monotonic seconds; stops while the machine sleeps.
  virtual double uptime() const = 0;
  // Queues an action on the main loop; callable from any thread.
  virtual void post(std::function<void()> action) = 0;
  // Runs an action on the main loop after a delay.
  virtual void after(double seconds, std::function<void()> action) = 0;
  // A main-loop timer; the first tick comes one interval from now.
  virtual TimerRef schedule(double interval, bool repeats, std::function<void()> action) = 0;
  // A repeating timer whose action runs on a background thread (the watchdog's global queue).
  virtual TimerRef scheduleInBackground(double interval, std::function<void()> action) = 0;
  virtual std::shared_ptr<SerialQueue> makeSerialQueue(const std::string& label) = 0;
  virtual bool isMainThread() const = 0;
  // Waits (bounded) until every serial queue has run what it was given; called before an exit.
  virtual void drainQueues() = 0;
  // Runs the main loop in place for a while, as a caller on the main thread waits for the system to
  // catch up; the manual loop moves its clock on.
  virtual void runFor(double seconds) = 0;
};

}  // namespace nocten
