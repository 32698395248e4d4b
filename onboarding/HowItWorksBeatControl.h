#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

#include "onboarding/SceneTask.h"

namespace nocten {

// The how-it-works scene: a script of about 17 s in four phases (the clock at the wished bedtime, the
// keys of a snooze lighting up, the ring of a snooze filling, the closing promise), after which the
// beat may be left. It plays once per appearance and stops where it is when the beat is left.
class HowItWorksBeatControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The wished bedtime, a night hour, or undefined.
  Q_PROPERTY(QVariant want READ wantValue WRITE setWantValue NOTIFY wantChanged)
  Q_PROPERTY(QString clockText READ clockText NOTIFY wantChanged)
  Q_PROPERTY(QString lockLine READ lockLine NOTIFY wantChanged)
  // 0 none, 1 clock, 2 keys, 3 ring, 4 closing.
  Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(int heldCount READ heldCount NOTIFY heldCountChanged)
  // Where the ring is headed; the view fills it towards this over kRingFill.
  Q_PROPERTY(double ringProgress READ ringProgress NOTIFY ringProgressChanged)
  Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)

 public:
  static constexpr double kRingFill = 3.0;  // seconds, linear

  explicit HowItWorksBeatControl(QObject* parent = nullptr);

  [[nodiscard]] std::optional<int> want() const { return want_; }
  void setWant(std::optional<int> want);
  [[nodiscard]] QVariant wantValue() const;
  void setWantValue(const QVariant& want);

  [[nodiscard]] QString clockText() const { return clockText(want_); }
  [[nodiscard]] QString lockLine() const { return lockLine(want_); }
  [[nodiscard]] int phase() const { return phase_; }
  [[nodiscard]] int heldCount() const { return heldCount_; }
  [[nodiscard]] double ringProgress() const { return ringProgress_; }
  [[nodiscard]] bool canContinue() const { return canContinue_; }

  // The clock of phase 1 on a 12-hour face: 22 gives "10:00", 24 (or none) "12:00", 25 "1:00".
  static QString clockText(std::optional<int> want);
  // "At 10 PM, your screen locks."; midnight when none.
  static QString lockLine(std::optional<int> want);

  // The beat has appeared: the script starts from its first moment.
  Q_INVOKABLE void start();
  // The beat is leaving: the script stops at its next step and leaves everything as it is.
  Q_INVOKABLE void cancel();

 signals:
  void wantChanged();
  void phaseChanged();
  void heldCountChanged();
  void ringProgressChanged();
  void canContinueChanged();

 private:
  void play(std::size_t step);

  std::optional<int> want_;
  int phase_ = 0;
  int heldCount_ = 0;
  double ringProgress_ = 0;
  bool canContinue_ = false;
  SceneTask scene_;
};

}  // namespace nocten
