#include "lock/LockClock.h"

#include <QPointer>

#include "core/Config.h"
#include "lock/LockViewFormat.h"

namespace nocten {

LockClock::LockClock(QObject* parent) : QObject(parent) {}

LockClock::~LockClock() {
  if (timer_) timer_->invalidate();
}

void LockClock::setRunning(bool running) {
  if (running == this->running()) return;
  if (running) {
    QPointer<LockClock> self(this);
    timer_ = RunLoop::main().schedule(kTickInterval, true, [self] {
      if (self) self->tick();
    });
    tick();
  } else {
    timer_->invalidate();
    timer_.reset();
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
