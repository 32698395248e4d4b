#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

#include "core/RunLoop.h"

namespace nocten {

// The accessibility beat: whether the app is trusted, polled every second while the beat is on show;
// "Grant" starts the permission guide, which ends when the trust turns on, on "Continue" or when the
// beat goes away.
class AccessibilityBeatControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool granted READ granted NOTIFY grantedChanged)

 public:
  static constexpr double kPollInterval = 1.0;

  // Reads the trust once, for the beat's first state.
  explicit AccessibilityBeatControl(QObject* parent = nullptr);

  [[nodiscard]] bool granted() const { return granted_; }

  // The beat has appeared: the poll starts.
  Q_INVOKABLE void appear();
  // The beat has gone or is leaving: the poll stops and the guide ends.
  Q_INVOKABLE void disappear();
  // "Grant": the guide to the Accessibility list, replacing any running one.
  Q_INVOKABLE void grant();
  // "Continue": ends the guide, then steps on.
  Q_INVOKABLE void proceed();
  // One tick of the poll.
  void tick();

  // A font size in points with its fraction kept (the row's 14.5 and 12.5).
  [[nodiscard]] Q_INVOKABLE static double pointSizeOf(double pixels);

 signals:
  void grantedChanged();
  void go();

 private:
  void setGranted(bool granted);

  bool granted_;
  OwnedTimer poll_;
};

}  // namespace nocten
