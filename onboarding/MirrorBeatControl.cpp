#include "onboarding/MirrorBeatControl.h"

#include <algorithm>
#include <cmath>

#include "onboarding/NightHour.h"

namespace nocten {

MirrorBeatControl::MirrorBeatControl(QObject* parent) : QObject(parent) {}

void MirrorBeatControl::setModel(OnboardingModel* model) {
  if (model == model_) return;
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    connect(model_, &OnboardingModel::lateChanged, this, &MirrorBeatControl::answersChanged);
    connect(model_, &OnboardingModel::wantChanged, this, &MirrorBeatControl::answersChanged);
  }
  emit modelChanged();
  emit answersChanged();
}

bool MirrorBeatControl::ahead() const {
  if (!model_ || !model_->late() || !model_->want()) return false;
  return *model_->want() >= *model_->late();
}

QString MirrorBeatControl::aheadLine() const {
  if (!ahead()) return {};
  return QStringLiteral("You get to bed by ") + nightHourPhrase(*model_->late()) +
         QStringLiteral(", and you want to be asleep by ") + nightHourPhrase(*model_->want()) +
         QLatin1Char('.');
}

int MirrorBeatControl::countAt(double t, int target) {
  const double p = std::clamp(t / kDuration, 0.0, 1.0);
  const double eased = 1 - std::pow(1 - p, 3);
  return static_cast<int>(std::round(eased * target));
}

void MirrorBeatControl::startCount() {
  const auto hours = model_ ? model_->weeklyHours() : std::nullopt;
  const int target = hours.value_or(kUnknownTarget);
  if (target != target_) {
    target_ = target;
    emit targetChanged();
  }
  count_ = std::make_unique<SceneTask>();
  count_->start();
  count_->sleep(kWait, [this] {
    // The count's own clock starts after the wait.
    count_->start();
    frame();
  });
}

void MirrorBeatControl::frame() {
  const double t = count_->elapsed();
  setShown(countAt(t, target_));
  if (t >= kDuration) return;
  count_->sleep(kFrame, [this] { frame(); });
}

void MirrorBeatControl::cancelCount() {
  if (count_) count_->cancel();
}

void MirrorBeatControl::setShown(int shown) {
  if (shown == shown_) return;
  shown_ = shown;
  emit shownChanged();
}

}  // namespace nocten
