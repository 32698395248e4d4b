#include "onboarding/NightHour.h"

namespace nocten {

QString nightHourLabel(long long nightHour) {
  long long m = nightHour % 24;
  if (m < 0) m += 24;
  const long long shown = m % 12 == 0 ? 12 : m % 12;
  return QStringLiteral("%1 %2").arg(shown).arg(m < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString nightHourPhrase(long long nightHour) {
  return nightHour % 24 == 0 ? QStringLiteral("midnight") : nightHourLabel(nightHour);
}

}  // namespace nocten
