#include "lock/AccessibilityCardTicker.h"

#include <QPointer>

namespace nocten {

AccessibilityCardTicker::AccessibilityCardTicker(QObject* parent) : QObject(parent) {}

AccessibilityCardTicker::~AccessibilityCardTicker() {
  if (timer_) timer_->invalidate();
}

void AccessibilityCardTicker::setRunning(bool running) {
  if (running == this->running()) return;
  if (running) {
    QPointer<AccessibilityCardTicker> self(this);
    timer_ = RunLoop::main().schedule(kTickInterval, true, [self] {
      if (!self) return;
      self->toggleOn_ = !self->toggleOn_;
      emit self->toggleOnChanged();
    });
  } else {
    timer_->invalidate();
    timer_.reset();
  }
  emit runningChanged();
}

}  // namespace nocten
