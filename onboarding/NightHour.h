#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace nocten {

// The clock label of a night hour: 22 gives "10 PM", 24 "12 AM", 25 "1 AM", -1 "11 PM".
QString nightHourLabel(long long nightHour);
// The label the onboarding's sentences use: "midnight" for a multiple of 24, else the clock label.
QString nightHourPhrase(long long nightHour);

// The same for the beats' views.
class NightHourFormat : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NightHour)
  QML_SINGLETON

 public:
  using QObject::QObject;
  [[nodiscard]] Q_INVOKABLE QString label(int nightHour) const { return nightHourLabel(nightHour); }
  [[nodiscard]] Q_INVOKABLE QString phrase(int nightHour) const { return nightHourPhrase(nightHour); }
};

}  // namespace nocten
