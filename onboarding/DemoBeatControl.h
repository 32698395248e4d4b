#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>

#include "core/Constants.h"
#include "onboarding/OnboardingNavigation.h"

namespace nocten {

// The demonstration beat: "Test Nocten" asks the app for the demonstration lock once; the onboarding
// moves on to the debrief underneath the lock a moment later, or back to the Accessibility permission
// at once when the lock could not start.
class DemoBeatControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      nocten::OnboardingNavigation* navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  // The demonstration's hold in whole seconds, for the beat's text.
  Q_PROPERTY(int holdSeconds READ holdSeconds CONSTANT)

 public:
  static constexpr double kDebriefDelay = 1.2;  // seconds from the start of the lock to the debrief

  explicit DemoBeatControl(QObject* parent = nullptr);

  [[nodiscard]] OnboardingNavigation* navigation() const { return navigation_; }
  void setNavigation(OnboardingNavigation* navigation);
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] static int holdSeconds() { return static_cast<int>(TEST_HOLD_DURATION); }

  // "Test Nocten"; a second press does nothing.
  Q_INVOKABLE void start();

 signals:
  void navigationChanged();
  void startedChanged();

 private:
  QPointer<OnboardingNavigation> navigation_;
  bool started_ = false;
};

}  // namespace nocten
