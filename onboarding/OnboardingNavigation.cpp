#include "onboarding/OnboardingNavigation.h"

#include <algorithm>

#include "core/UserDefaults.h"

namespace nocten {

OnboardingNavigation::OnboardingNavigation(RunDemo runDemo, std::function<void()> onComplete, bool preview,
                                           std::unique_ptr<OnboardingModel> model, OnboardingBeat beat,
                                           QObject* parent)
    : QObject(parent),
      runDemo_(std::move(runDemo)),
      onComplete_(std::move(onComplete)),
      preview_(preview),
      model_(model ? std::move(model) : std::make_unique<OnboardingModel>()),
      beat_(beat) {}

OnboardingNavigation::~OnboardingNavigation() = default;

std::optional<OnboardingBeat> OnboardingNavigation::backTarget() const {
  switch (beat_) {
    case OnboardingBeat::q2Nights:
      return OnboardingBeat::q1Latest;
    case OnboardingBeat::q3Want:
      return OnboardingBeat::q2Nights;
    case OnboardingBeat::q4Keeps:
      return OnboardingBeat::q3Want;
    case OnboardingBeat::mirror:
      return OnboardingBeat::q4Keeps;
    default:
      return std::nullopt;
  }
}

void OnboardingNavigation::advance(OnboardingBeat target) {
  if (target == beat_) return;
  if (!preview_) {
    model_->save();
    UserDefaults::standard().set(Beats::kStoredBeatKey, Beats::raw(target));
  }
  beat_ = target;
  emit beatChanged();
}

void OnboardingNavigation::advanceTo(int target) {
  if (const auto beat = Beats::fromRaw(target)) advance(*beat);
}

void OnboardingNavigation::goBack() {
  if (const auto target = backTarget()) advance(*target);
}

void OnboardingNavigation::answerLatest(int nightHour) {
  model_->setLate(nightHour);
  advance(OnboardingBeat::q2Nights);
}

void OnboardingNavigation::answerNights(double nightsFactor) {
  model_->setNightsFactor(nightsFactor);
  advance(OnboardingBeat::q3Want);
}

void OnboardingNavigation::answerWant(int nightHour) {
  model_->setWant(nightHour);
  advance(OnboardingBeat::q4Keeps);
}

void OnboardingNavigation::answerKeeps(const QStringList& keeps) {
  model_->setKeeps(keeps);
  advance(OnboardingBeat::mirror);
}

void OnboardingNavigation::commitLock(int nightHour) {
  model_->setLockNight(nightHour);
  if (!preview_) {
    auto& defaults = UserDefaults::standard();
    defaults.set("blockStartHour", ((nightHour % 24) + 24) % 24);
    defaults.set("blockEndHour", 6);
  }
  advance(OnboardingBeat::finale);
}

int OnboardingNavigation::initialLatest() const { return model_->late().value_or(25); }

int OnboardingNavigation::initialWant() const { return model_->want().value_or(24); }

int OnboardingNavigation::initialLock() const {
  const auto want = model_->want();
  return want ? std::clamp(*want, 22, 26) : 24;
}

bool OnboardingNavigation::runDemo(const QJSValue& onEnd) {
  if (!runDemo_) return false;
  return runDemo_([onEnd]() mutable {
    if (onEnd.isCallable()) onEnd.call();
  });
}

void OnboardingNavigation::complete() {
  if (onComplete_) onComplete_();
}

}  // namespace nocten
