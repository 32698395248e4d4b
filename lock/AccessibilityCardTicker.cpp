#include "lock/AccessibilityCardTicker.h"

namespace nocten {

AccessibilityCardTicker::AccessibilityCardTicker(QObject* parent) : QObject(parent) {}

AccessibilityCardTicker::~AccessibilityCardTicker() = default;

void AccessibilityCardTicker::setRunning(bool running) {
  if (running == this->running()) return;
  if (running) {
    timer_.start(kTickInterval, [this] {
      toggleOn_ = !toggleOn_;
      emit toggleOnChanged();
    });
  } else {
    timer_.stop();
  }
  emit runningChanged();
}

}  // namespace nocten
