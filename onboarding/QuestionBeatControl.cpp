#include "onboarding/QuestionBeatControl.h"

namespace nocten {

QuestionBeatControl::QuestionBeatControl(QObject* parent) : QObject(parent) {}

QVariant QuestionBeatControl::pickedValue() const { return picked_ ? QVariant(*picked_) : QVariant(); }

void QuestionBeatControl::pick(double value) {
  if (picked_ || handOver_.cancelled()) return;
  picked_ = value;
  emit pickedChanged();
  handOver_.start();
  handOver_.sleep(kHandOverDelay, [this, value] { emit answered(value); });
}

void QuestionBeatControl::leave() { handOver_.cancel(); }

void KeepsBeatControl::toggle(const QString& key) {
  if (!picks_.removeOne(key)) picks_.append(key);
  emit picksChanged();
}

}  // namespace nocten
