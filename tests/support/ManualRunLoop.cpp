#include "tests/support/ManualRunLoop.h"

#include <algorithm>
#include <vector>

namespace nocten::test {

class ManualRunLoop::ManualTimer final : public Timer {
 public:
  ManualTimer(double interval, bool repeats) : interval(interval), repeats(repeats) {}
  void invalidate() override { valid = false; }
  bool isValid() const override { return valid; }
  double interval;
  bool repeats;
  bool valid = true;
};

struct ManualRunLoop::Item {
  double deadline;
  std::uint64_t sequence;
  std::function<void()> action;
  std::shared_ptr<ManualTimer> timer;
};

class ManualRunLoop::ManualQueue final : public SerialQueue {
 public:
  explicit ManualQueue(ManualRunLoop& loop) : loop_(loop) {}
  void async(std::function<void()> task) override { loop_.post(std::move(task)); }

 private:
  ManualRunLoop& loop_;
};

ManualRunLoop::ManualRunLoop(QDateTime start)
    : mainThread_(std::this_thread::get_id()), wallStart_(std::move(start)), items_(new std::vector<Item>) {}

ManualRunLoop::~ManualRunLoop() { delete items_; }

QDateTime ManualRunLoop::now() const {
  std::lock_guard lock(mutex_);
  return wallStart_.addMSecs(static_cast<qint64>(elapsed_ * 1000.0 + 0.5));
}

double ManualRunLoop::uptime() const {
  std::lock_guard lock(mutex_);
  return 1000.0 + elapsed_;
}

double ManualRunLoop::elapsed() const {
  std::lock_guard lock(mutex_);
  return elapsed_;
}

void ManualRunLoop::enqueue(double deadline, std::function<void()> action,
                            std::shared_ptr<ManualTimer> timer) {
  std::lock_guard lock(mutex_);
  items_->push_back(Item{deadline, sequence_++, std::move(action), std::move(timer)});
}

void ManualRunLoop::post(std::function<void()> action) { enqueue(elapsed(), std::move(action), nullptr); }

void ManualRunLoop::after(double seconds, std::function<void()> action) {
  enqueue(elapsed() + std::max(0.0, seconds), std::move(action), nullptr);
}

TimerRef ManualRunLoop::schedule(double interval, bool repeats, std::function<void()> action) {
  auto timer = std::make_shared<ManualTimer>(interval, repeats);
  enqueue(elapsed() + interval, std::move(action), timer);
  return timer;
}

TimerRef ManualRunLoop::scheduleInBackground(double interval, std::function<void()> action) {
  return schedule(interval, true, std::move(action));
}

std::shared_ptr<SerialQueue> ManualRunLoop::makeSerialQueue(const std::string&) {
  return std::make_shared<ManualQueue>(*this);
}

bool ManualRunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void ManualRunLoop::advance(double seconds) {
  const double target = elapsed() + std::max(0.0, seconds);
  for (;;) {
    Item item;
    {
      std::lock_guard lock(mutex_);
      if (halted_) return;
      auto due = std::min_element(items_->begin(), items_->end(), [](const Item& a, const Item& b) {
        return a.deadline != b.deadline ? a.deadline < b.deadline : a.sequence < b.sequence;
      });
      if (due == items_->end() || due->deadline > target + 1e-9) break;
      item = std::move(*due);
      items_->erase(due);
      elapsed_ = std::max(elapsed_, item.deadline);
    }
    if (item.timer) {
      if (!item.timer->valid) continue;
      if (item.timer->repeats) {
        // Re-queued before the action runs, so an action that invalidates the timer stops it.
        enqueue(item.deadline + item.timer->interval, item.action, item.timer);
      } else {
        item.timer->valid = false;
      }
    }
    item.action();
  }
  std::lock_guard lock(mutex_);
  elapsed_ = std::max(elapsed_, target);
}

void ManualRunLoop::setWallClock(const QDateTime& time) {
  std::lock_guard lock(mutex_);
  wallStart_ = time.addMSecs(-static_cast<qint64>(elapsed_ * 1000.0 + 0.5));
}

void ManualRunLoop::clear() {
  std::vector<Item> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(*items_);
  }
}

std::size_t ManualRunLoop::pendingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      items_->begin(), items_->end(), [](const Item& item) { return !item.timer || item.timer->valid; }));
}

}  // namespace nocten::test
