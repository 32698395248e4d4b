#pragma once

#include <functional>

#include "core/RunLoop.h"

namespace nocten {

// A timed sequence of a view, run on the main loop: it notes its start, waits for each moment
// measured from that start (a late wake-up does not shift the later moments) and stops for good once
// cancelled, so that nothing it holds is written after its view has gone. Cancelled when destroyed.
class SceneTask {
 public:
  SceneTask() = default;
  SceneTask(const SceneTask&) = delete;
  SceneTask& operator=(const SceneTask&) = delete;
  ~SceneTask() { cancel(); }

  // Notes the start; the moments of later waits count from here.
  void start();
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] bool cancelled() const { return cancelled_; }
  // Seconds since the start.
  [[nodiscard]] double elapsed() const;

  // Runs the step once `moment` seconds have passed since the start (on the next turn of the loop when
  // they have), unless the task is cancelled first. One wait at a time: a step may start the next.
  void waitUntil(double moment, std::function<void()> step);
  // Runs the step after `seconds` from now.
  void sleep(double seconds, std::function<void()> step);
  void cancel();

 private:
  double start_ = 0;
  bool started_ = false;
  bool cancelled_ = false;
  TimerRef timer_;
};

}  // namespace nocten
