#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "onboarding/SceneTask.h"

namespace nocten {

// The single-choice question: the first pick is final and is handed over a moment later, when the
// chip has turned white; a beat that is left before then hands nothing over.
class QuestionBeatControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The value picked, or undefined.
  Q_PROPERTY(QVariant picked READ pickedValue NOTIFY pickedChanged)

 public:
  static constexpr double kHandOverDelay = 0.45;  // seconds from the pick to the hand-over

  explicit QuestionBeatControl(QObject* parent = nullptr);

  [[nodiscard]] std::optional<double> picked() const { return picked_; }
  [[nodiscard]] QVariant pickedValue() const;

  // A chip's action: the first one picks, later ones change nothing.
  Q_INVOKABLE void pick(double value);
  // The beat has started to leave.
  Q_INVOKABLE void leave();

 signals:
  void pickedChanged();
  // The pick handed over, kHandOverDelay after it was made.
  void answered(double value);

 private:
  std::optional<double> picked_;
  SceneTask handOver_;
};

// The multiple choice: the picks as lower-cased labels, in the order in which they were last picked.
class KeepsBeatControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList picks READ picks NOTIFY picksChanged)

 public:
  using QObject::QObject;

  [[nodiscard]] const QStringList& picks() const { return picks_; }
  // Removes the key when it is picked, else adds it at the end.
  Q_INVOKABLE void toggle(const QString& key);

 signals:
  void picksChanged();

 private:
  QStringList picks_;
};

}  // namespace nocten
