#include "lock/LockViewFormat.h"

namespace nocten {

namespace {
QColor white(double opacity) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)); }
}  // namespace

QColor standardRed() { return QColor::fromRgb(255, 69, 58); }

QColor standardOrange() { return QColor::fromRgb(255, 159, 10); }

namespace BlockerOverlay {

QString statusMessage(bool showUnlockConfirm, bool allKeysHeld) {
  if (showUnlockConfirm) return {};
  if (allKeysHeld) return QStringLiteral("Keep holding...");
  return QStringLiteral("Good night. Time to sleep.");
}

QString statusLine(bool justReshuffled, const QString& statusMessage) {
  return justReshuffled ? QStringLiteral("Keys reshuffled") : statusMessage;
}

QString graceCountdownText(int graceSecondsRemaining) {
  return QString::asprintf("%d:%02d", graceSecondsRemaining / 60, graceSecondsRemaining % 60);
}

QColor progressColor(double progress) {
  if (progress > 0.8) {
    QColor red = standardRed();
    red.setAlphaF(0.8f);
    return red;
  }
  if (progress > 0.4) return white(0.5);
  return white(0.3);
}

QString clockText(const QDateTime& date, bool use24Hour) {
  const QTime time = date.toLocalTime().time();
  if (use24Hour) return QString::asprintf("%02d:%02d", time.hour(), time.minute());
  const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  return QString::asprintf("%d:%02d", hour, time.minute());
}

QString amPmText(const QDateTime& date) {
  return date.toLocalTime().time().hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
}

}  // namespace BlockerOverlay

namespace GraceCountdown {

double graceProgress(int graceSecondsRemaining, double graceTotal) {
  // A period without length has nothing left to drain; this keeps the arc's length a number.
  if (!(graceTotal > 0)) return 0;
  return graceSecondsRemaining / graceTotal;
}

QColor urgencyColor(int graceSecondsRemaining) {
  if (graceSecondsRemaining > 60) return white(0.6);
  if (graceSecondsRemaining > 30) return standardOrange();
  return standardRed();
}

QString graceText(int graceSecondsRemaining) {
  if (graceSecondsRemaining < 60) return QString::asprintf("%ds remaining", graceSecondsRemaining);
  return QString::asprintf("%d:%02d remaining", graceSecondsRemaining / 60, graceSecondsRemaining % 60);
}

}  // namespace GraceCountdown

QString LockFormat::statusMessage(bool showUnlockConfirm, bool allKeysHeld) const {
  return BlockerOverlay::statusMessage(showUnlockConfirm, allKeysHeld);
}

QString LockFormat::statusLine(bool justReshuffled, const QString& statusMessage) const {
  return BlockerOverlay::statusLine(justReshuffled, statusMessage);
}

QString LockFormat::graceCountdownText(int graceSecondsRemaining) const {
  return BlockerOverlay::graceCountdownText(graceSecondsRemaining);
}

QColor LockFormat::progressColor(double progress) const { return BlockerOverlay::progressColor(progress); }

double LockFormat::graceProgress(int graceSecondsRemaining, double graceTotal) const {
  return GraceCountdown::graceProgress(graceSecondsRemaining, graceTotal);
}

QColor LockFormat::urgencyColor(int graceSecondsRemaining) const {
  return GraceCountdown::urgencyColor(graceSecondsRemaining);
}

QString LockFormat::graceText(int graceSecondsRemaining) const {
  return GraceCountdown::graceText(graceSecondsRemaining);
}

}  // namespace nocten
