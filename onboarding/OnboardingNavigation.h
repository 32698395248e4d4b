#pragma once

#include <QtQml/qqmlregistration.h>

#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "onboarding/OnboardingBeat.h"
#include "onboarding/OnboardingModel.h"

namespace nocten {

// What the onboarding view holds and does: the answers, the beat on show, and the one way to step
// to another beat, which saves the progress unless the onboarding is a preview. The view renders the
// beat and forwards the beats' actions here.
class OnboardingNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The app shell makes the onboarding's navigation.")
  Q_PROPERTY(nocten::OnboardingModel* model READ model CONSTANT)
  Q_PROPERTY(bool preview READ preview CONSTANT)
  // The beat on show, as its raw value.
  Q_PROPERTY(int beat READ beatValue NOTIFY beatChanged)
  Q_PROPERTY(bool hasBackTarget READ hasBackTarget NOTIFY beatChanged)

 public:
  // Starts the demonstration lock with the action to run at its end; true when it started.
  using RunDemo = std::function<bool(std::function<void()> onEnd)>;

  // The real onboarding passes preview false, OnboardingModel::restored() and Beats::resumePoint();
  // a preview a fresh model and the brand beat.
  OnboardingNavigation(RunDemo runDemo, std::function<void()> onComplete, bool preview,
                       std::unique_ptr<OnboardingModel> model, OnboardingBeat beat,
                       QObject* parent = nullptr);
  ~OnboardingNavigation() override;

  [[nodiscard]] OnboardingModel* model() const { return model_.get(); }
  [[nodiscard]] bool preview() const { return preview_; }
  [[nodiscard]] OnboardingBeat beat() const { return beat_; }
  [[nodiscard]] int beatValue() const { return Beats::raw(beat_); }
  // Where the back button leads from the beat on show: only the questions after the first and the
  // mirror have one.
  [[nodiscard]] std::optional<OnboardingBeat> backTarget() const;
  [[nodiscard]] bool hasBackTarget() const { return backTarget().has_value(); }

  // Steps to another beat: unless previewing, saves the model and stores the target as the beat last
  // navigated to. A step to the beat on show does nothing.
  void advance(OnboardingBeat target);
  // The same for the views, by raw value; a value that is no beat does nothing.
  Q_INVOKABLE void advanceTo(int target);
  Q_INVOKABLE void goBack();

  // The question beats hand their answer over just before they step on, so that the saved answers
  // include it.
  Q_INVOKABLE void answerLatest(int nightHour);
  Q_INVOKABLE void answerNights(double nightsFactor);
  Q_INVOKABLE void answerWant(int nightHour);
  Q_INVOKABLE void answerKeeps(const QStringList& keeps);
  // The schedule beat's "Set my nocten": the lock hour into the model and, unless previewing, into
  // the blocking hours the night lock reads (the clock hour, until 6); then on to the finale.
  Q_INVOKABLE void commitLock(int nightHour);

  // Where the wheels start when their beat is made.
  [[nodiscard]] Q_INVOKABLE int initialLatest() const;
  [[nodiscard]] Q_INVOKABLE int initialWant() const;
  [[nodiscard]] Q_INVOKABLE int initialLock() const;

  // The two actions that reach outside the onboarding. runDemo takes a JavaScript function (or
  // nothing) to call when the demonstration ends.
  Q_INVOKABLE bool runDemo(const QJSValue& onEnd);
  Q_INVOKABLE void complete();

 signals:
  void beatChanged();

 private:
  RunDemo runDemo_;
  std::function<void()> onComplete_;
  bool preview_;
  std::unique_ptr<OnboardingModel> model_;
  OnboardingBeat beat_;
};

}  // namespace nocten
