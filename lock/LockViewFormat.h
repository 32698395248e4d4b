#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace nocten {

// The platform's standard red and orange, in the dark appearance the lock's views are drawn in.
QColor standardRed();
QColor standardOrange();

// What the blocker overlay derives from the controllers.
namespace BlockerOverlay {
QString statusMessage(bool showUnlockConfirm, bool allKeysHeld);
// The status line: the reshuffle notice while it lasts, otherwise the status message.
QString statusLine(bool justReshuffled, const QString& statusMessage);
// Minutes and two-digit seconds: 300 gives 5:00.
QString graceCountdownText(int graceSecondsRemaining);
// Colour of the hold ring's arc at progress p (0 to 1).
QColor progressColor(double progress);
// The clock in the local time zone: "HH:mm", or "h:mm" on the 12-hour clock.
QString clockText(const QDateTime& date, bool use24Hour);
// "AM" or "PM" for the same date.
QString amPmText(const QDateTime& date);
}  // namespace BlockerOverlay

// What the grace pill derives from the lock controller.
namespace GraceCountdown {
// 1 at the start of the grace period, 0 at its end.
double graceProgress(int graceSecondsRemaining, double graceTotal);
QColor urgencyColor(int graceSecondsRemaining);
// "45s remaining" under a minute, otherwise "4:59 remaining".
QString graceText(int graceSecondsRemaining);
}  // namespace GraceCountdown

// The functions above, for the declarative views.
class LockFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE [[nodiscard]] QString statusMessage(bool showUnlockConfirm, bool allKeysHeld) const;
  Q_INVOKABLE [[nodiscard]] QString statusLine(bool justReshuffled, const QString& statusMessage) const;
  Q_INVOKABLE [[nodiscard]] QString graceCountdownText(int graceSecondsRemaining) const;
  Q_INVOKABLE [[nodiscard]] QColor progressColor(double progress) const;
  Q_INVOKABLE [[nodiscard]] double graceProgress(int graceSecondsRemaining, double graceTotal) const;
  Q_INVOKABLE [[nodiscard]] QColor urgencyColor(int graceSecondsRemaining) const;
  Q_INVOKABLE [[nodiscard]] QString graceText(int graceSecondsRemaining) const;
};

}  // namespace nocten
