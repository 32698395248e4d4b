#include "lock/LockClock.h"

#include "core/Config.h"
#include "lock/LockViewFormat.h"

namespace nocten {

LockClock::LockClock(QObject* parent) : QObject(parent) {}

LockClock::~LockClock() = default;

void LockClock::setRunning(bool running) {
  if (running == this->running()) return;
  if (running) {
    timer_.start(kTickInterval, [this] { tick(); });
    tick();
  } else {
    timer_.stop();
  }
  emit runningChanged();
}

void LockClock::tick() {
  const bool use24Hour = Config::use24HourClock();
  const QDateTime now = RunLoop::main().now();
  const QString text = BlockerOverlay::clockText(now, use24Hour);
  const QString amPm = BlockerOverlay::amPmText(now);
  if (use24Hour != use24Hour_) {
    use24Hour_ = use24Hour;
    emit use24HourChanged();
  }
  if (text != text_) {
    text_ = text;
    emit textChanged();
  }
  if (amPm != amPm_) {
    amPm_ = amPm;
    emit amPmChanged();
  }
}

}  // namespace nocten
