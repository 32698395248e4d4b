#include "onboarding/DemoBeatControl.h"

#include <QJSValue>

#include "core/RunLoop.h"

namespace nocten {

DemoBeatControl::DemoBeatControl(QObject* parent) : QObject(parent) {}

void DemoBeatControl::setNavigation(OnboardingNavigation* navigation) {
  if (navigation_ == navigation) return;
  navigation_ = navigation;
  emit navigationChanged();
}

void DemoBeatControl::start() {
  if (started_ || !navigation_) return;
  // The end of the demonstration is not awaited: its end action does nothing.
  if (!navigation_->runDemo(QJSValue())) {
    navigation_->advance(OnboardingBeat::accessibility);
    return;
  }
  started_ = true;
  emit startedChanged();
  RunLoop::main().after(kDebriefDelay, [navigation = navigation_] {
    if (navigation) navigation->advance(OnboardingBeat::debrief);
  });
}

}  // namespace nocten
