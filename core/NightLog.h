#pragma once

#include <QDateTime>
#include <optional>
#include <string>
#include <vector>

namespace nocten {

// One night on which the lock engaged while the user was still active.
struct NightRecord {
  std::string night;    // "yyyy-MM-dd", the date the night began
  std::string firedAt;  // ISO 8601 in UTC with milliseconds
  std::int64_t idleSeconds = 0;
  bool operator==(const NightRecord&) const = default;
};

namespace NightLog {

inline constexpr const char* fileName = "nights.json";
inline constexpr double maxIdleSeconds = 300.0;
inline constexpr int keepDays = 90;

double secondsSinceLastInput();
// The date the night of the moment began: before the end hour it still belongs to the day before.
std::string nightKey(const QDateTime& moment);
// Records tonight once, when the user's last input is at most 300 s back; true when it added one.
bool recordNoctenFired(const QDateTime& now, std::optional<double> idle = std::nullopt);

// The stored records; an unreadable or malformed file reads as none, and of an oversized one only the
// records at its end are read.
std::vector<NightRecord> load();

}  // namespace NightLog
}  // namespace nocten
