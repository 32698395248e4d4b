#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace nocten::test {

// The one way tests wait: for a condition (a line printed, a pixel, a file in place, a process's
// state), never for a fixed time. The default time-out is far above what a loaded machine needs;
// only a failing test ever waits it out.
inline constexpr int kWaitTimeoutMs = 10000;

// Runs the Qt loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitTimeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

// Runs the Qt loop for a while, for what should not happen.
inline void spin(int ms) {
  waitUntil([] { return false; }, ms);
}

// The same while `holds` stays true: a fault that shows ends the wait at once.
inline void spinWhile(const std::function<bool()>& holds, int ms) {
  waitUntil([&] { return !holds(); }, ms);
}

}  // namespace nocten::test
