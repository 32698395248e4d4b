#include "core/QtRunLoop.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <ctime>

namespace nocten {

namespace {

int toMilliseconds(double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<int>(seconds * 1000.0 + 0.5);
}

class MainTimer final : public Timer, public std::enable_shared_from_this<MainTimer> {
 public:
  MainTimer(QtRunLoop& loop, QObject* context, double interval, bool repeats, std::function<void()> action)
      : loop_(loop), action_(std::move(action)), repeats_(repeats) {
    timer_ = new QTimer(context);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(!repeats);
    timer_->setInterval(toMilliseconds(interval));
  }
  ~MainTimer() override { stopTimer(); }

  void start() {
    std::weak_ptr<MainTimer> weak = shared_from_this();
    QObject::connect(timer_, &QTimer::timeout, timer_, [weak] {
      auto self = weak.lock();
      if (!self || !self->valid_) return;
      if (!self->repeats_) self->invalidate();
      self->action_();
    });
    timer_->start();
  }

  void invalidate() override {
    if (!valid_) return;
    valid_ = false;
    stopTimer();
    loop_.release(this);
  }
  bool isValid() const override { return valid_; }

 private:
  void stopTimer() {
    if (!timer_) return;
    timer_->stop();
    // The timer may be the one whose timeout is running right now.
    timer_->deleteLater();
    timer_ = nullptr;
  }

  QtRunLoop& loop_;
  QTimer* timer_ = nullptr;
  std::function<void()> action_;
  bool repeats_;
  bool valid_ = true;
};

class BackgroundTimer final : public Timer {
 public:
  BackgroundTimer(double interval, std::function<void()> action) {
    thread_ = std::thread([this, interval, action = std::move(action)] {
      const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(interval));
      auto deadline = std::chrono::steady_clock::now() + period;
      std::unique_lock lock(mutex_);
      while (valid_) {
        if (wake_.wait_until(lock, deadline, [this] { return !valid_; })) break;
        lock.unlock();
        action();
        lock.lock();
        deadline += period;
      }
    });
  }
  ~BackgroundTimer() override { invalidate(); }

  void invalidate() override {
    {
      std::lock_guard lock(mutex_);
      if (!valid_ && !thread_.joinable()) return;
      valid_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
      } else {
        thread_.join();
      }
    }
  }
  bool isValid() const override {
    std::lock_guard lock(mutex_);
    return valid_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool valid_ = true;
  std::thread thread_;
};

}  // namespace

class QtRunLoop::WorkerQueue final : public SerialQueue {
 public:
  ~WorkerQueue() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void async(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // The thread starts with the first task, so a process that never logs never starts one.
    if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
    changed_.notify_all();
  }

  void drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (thread_.get_id() == std::this_thread::get_id()) return;
    changed_.wait_for(lock, limit, [this] { return tasks_.empty() && !busy_; });
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      busy_ = true;
      lock.unlock();
      task();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

QtRunLoop::QtRunLoop() : mainThread_(std::this_thread::get_id()) {}

QtRunLoop::~QtRunLoop() {
  for (const auto& timer : std::set<TimerRef>(liveTimers_)) timer->invalidate();
}

QDateTime QtRunLoop::now() const { return QDateTime::currentDateTime(); }

double QtRunLoop::uptime() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void QtRunLoop::post(std::function<void()> action) {
  QMetaObject::invokeMethod(&context_, std::move(action), Qt::QueuedConnection);
}

void QtRunLoop::after(double seconds, std::function<void()> action) {
  QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, &context_, std::move(action));
}

TimerRef QtRunLoop::schedule(double interval, bool repeats, std::function<void()> action) {
  auto timer = std::make_shared<MainTimer>(*this, &context_, interval, repeats, std::move(action));
  retain(timer);
  timer->start();
  return timer;
}

TimerRef QtRunLoop::scheduleInBackground(double interval, std::function<void()> action) {
  return std::make_shared<BackgroundTimer>(interval, std::move(action));
}

std::shared_ptr<SerialQueue> QtRunLoop::makeSerialQueue(const std::string&) {
  auto queue = std::make_shared<WorkerQueue>();
  std::lock_guard lock(queuesMutex_);
  queues_.push_back(queue);
  return queue;
}

bool QtRunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void QtRunLoop::drainQueues() {
  std::vector<std::shared_ptr<WorkerQueue>> queues;
  {
    std::lock_guard lock(queuesMutex_);
    for (const auto& weak : queues_) {
      if (auto queue = weak.lock()) queues.push_back(queue);
    }
  }
  for (const auto& queue : queues) queue->drain(std::chrono::milliseconds(2000));
}

void QtRunLoop::runFor(double seconds) {
  QEventLoop nested;
  QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, &nested, [&nested] { nested.quit(); });
  nested.exec();
}

void QtRunLoop::retain(TimerRef timer) { liveTimers_.insert(std::move(timer)); }

void QtRunLoop::release(const Timer* timer) {
  for (auto it = liveTimers_.begin(); it != liveTimers_.end(); ++it) {
    if (it->get() == timer) {
      // Erasing may destroy the timer whose method is running; keep it until the loop comes back.
      TimerRef keep = *it;
      liveTimers_.erase(it);
      QMetaObject::invokeMethod(
          &context_, [keep] {}, Qt::QueuedConnection);
      return;
    }
  }
}

}  // namespace nocten
