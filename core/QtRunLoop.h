#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/RunLoop.h"

namespace nocten {

// The product's loop: Qt's event loop of the thread that creates it, threads for the background work.
class QtRunLoop final : public RunLoop {
 public:
  QtRunLoop();
  ~QtRunLoop() override;

  QDateTime now() const override;
  double uptime() const override;
  void post(std::function<void()> action) override;
  void after(double seconds, std::function<void()> action) override;
  TimerRef schedule(double interval, bool repeats, std::function<void()> action) override;
  TimerRef scheduleInBackground(double interval, std::function<void()> action) override;
  std::shared_ptr<SerialQueue> makeSerialQueue(const std::string& label) override;
  bool isMainThread() const override;
  void drainQueues() override;
  void runFor(double seconds) override;

  // Scheduled timers stay alive until invalidated or, for one-shots, fired, as on the Mac.
  void retain(TimerRef timer);
  void release(const Timer* timer);

 private:
  class WorkerQueue;
  QObject context_;
  std::thread::id mainThread_;
  std::mutex queuesMutex_;
  std::vector<std::weak_ptr<WorkerQueue>> queues_;
  std::set<TimerRef> liveTimers_;
};

}  // namespace nocten
