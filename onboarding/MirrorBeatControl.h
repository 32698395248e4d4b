#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "onboarding/OnboardingModel.h"
#include "onboarding/SceneTask.h"

namespace nocten {

// The mirror beat: which of its two bodies shows, the almost-there sentence, and the count-up of the
// weekly hours lost, which runs as a task of the losing body and writes nothing once cancelled.
class MirrorBeatControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(nocten::OnboardingModel* model READ model WRITE setModel NOTIFY modelChanged)
  // The wished bedtime is not earlier than the latest one: the almost-there body.
  Q_PROPERTY(bool ahead READ ahead NOTIFY answersChanged)
  Q_PROPERTY(QString aheadLine READ aheadLine NOTIFY answersChanged)
  // What the count shows now, and where it ends.
  Q_PROPERTY(int shown READ shown NOTIFY shownChanged)
  Q_PROPERTY(int target READ target NOTIFY targetChanged)

 public:
  static constexpr double kWait = 2.3;       // seconds from the body's appearance to the count
  static constexpr double kDuration = 1.8;   // seconds of the count
  static constexpr double kFrame = 0.033;    // seconds between two values
  static constexpr int kUnknownTarget = 10;  // the count's end without a figure of weekly hours

  explicit MirrorBeatControl(QObject* parent = nullptr);

  [[nodiscard]] OnboardingModel* model() const { return model_; }
  void setModel(OnboardingModel* model);
  [[nodiscard]] bool ahead() const;
  [[nodiscard]] QString aheadLine() const;
  [[nodiscard]] int shown() const { return shown_; }
  [[nodiscard]] int target() const { return target_; }

  // The losing body has appeared: fixes the count's end from the answers and starts the count.
  Q_INVOKABLE void startCount();
  // The body has gone (or the beat is leaving): the count stops where it is.
  Q_INVOKABLE void cancelCount();

  // The count's value at `t` seconds into the count: ease-out cubic, rounded, halves away from zero.
  static int countAt(double t, int target);

 signals:
  void modelChanged();
  void answersChanged();
  void shownChanged();
  void targetChanged();

 private:
  void frame();
  void setShown(int shown);

  QPointer<OnboardingModel> model_;
  int shown_ = 0;
  int target_ = kUnknownTarget;
  std::unique_ptr<SceneTask> count_;
};

}  // namespace nocten
