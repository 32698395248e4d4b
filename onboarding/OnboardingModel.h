#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace nocten {

// The onboarding's answers. Hours are night hours: 22 is 10 PM, 24 midnight, 25 1 AM, 28 4 AM.
// Unanswered questions are none (undefined in QML). Setting a value equal to the current one
// notifies nobody. Main thread only.
class OnboardingModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The onboarding's model comes with its navigation.")
  Q_PROPERTY(QVariant late READ lateValue NOTIFY lateChanged)
  Q_PROPERTY(QVariant nightsFactor READ nightsFactorValue NOTIFY nightsFactorChanged)
  Q_PROPERTY(QVariant want READ wantValue NOTIFY wantChanged)
  Q_PROPERTY(QStringList keeps READ keeps NOTIFY keepsChanged)
  Q_PROPERTY(int lockNight READ lockNight NOTIFY lockNightChanged)
  Q_PROPERTY(QVariant weeklyHours READ weeklyHoursValue NOTIFY derivedChanged)
  Q_PROPERTY(QString mirrorLine READ mirrorLine NOTIFY derivedChanged)

 public:
  static constexpr int kDefaultLockNight = 24;

  explicit OnboardingModel(QObject* parent = nullptr);

  // A model with the initial values, then what the user defaults hold for each answer.
  static std::unique_ptr<OnboardingModel> restored();
  // Writes every answer to the user defaults; unanswered ones as -1.
  void save() const;

  [[nodiscard]] std::optional<int> late() const { return late_; }
  [[nodiscard]] std::optional<double> nightsFactor() const { return nightsFactor_; }
  [[nodiscard]] std::optional<int> want() const { return want_; }
  [[nodiscard]] const QStringList& keeps() const { return keeps_; }
  [[nodiscard]] int lockNight() const { return lockNight_; }

  void setLate(std::optional<int> late);
  void setNightsFactor(std::optional<double> nightsFactor);
  void setWant(std::optional<int> want);
  void setKeeps(const QStringList& keeps);
  void setLockNight(int lockNight);

  // Hours of sleep lost a week: none unless all three figures are answered and the wished bedtime
  // is earlier than the latest; never less than 2.
  [[nodiscard]] std::optional<int> weeklyHours() const;
  // One sentence that repeats the answers.
  [[nodiscard]] QString mirrorLine() const;

  [[nodiscard]] QVariant lateValue() const;
  [[nodiscard]] QVariant nightsFactorValue() const;
  [[nodiscard]] QVariant wantValue() const;
  [[nodiscard]] QVariant weeklyHoursValue() const;

 signals:
  void lateChanged();
  void nightsFactorChanged();
  void wantChanged();
  void keepsChanged();
  void lockNightChanged();
  // weeklyHours or mirrorLine may have changed.
  void derivedChanged();

 private:
  std::optional<int> late_;
  std::optional<double> nightsFactor_;
  std::optional<int> want_;
  QStringList keeps_;
  int lockNight_ = kDefaultLockNight;
};

}  // namespace nocten
