#include "onboarding/SceneTask.h"

#include <algorithm>

namespace nocten {

void SceneTask::start() {
  start_ = RunLoop::main().uptime();
  started_ = true;
}

double SceneTask::elapsed() const { return started_ ? RunLoop::main().uptime() - start_ : 0; }

void SceneTask::waitUntil(double moment, std::function<void()> step) {
  sleep(moment - elapsed(), std::move(step));
}

void SceneTask::sleep(double seconds, std::function<void()> step) {
  if (cancelled_) return;
  if (timer_) timer_->invalidate();
  // The timer belongs to this task and is invalidated when the task is cancelled or destroyed, so
  // the step never runs on a task that is gone.
  timer_ = RunLoop::main().schedule(std::max(0.0, seconds), false, [this, step = std::move(step)] {
    timer_.reset();
    if (!cancelled_) step();
  });
}

void SceneTask::cancel() {
  cancelled_ = true;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

}  // namespace nocten
