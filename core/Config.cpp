#include "core/Config.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

#include "core/FileUtil.h"
#include "core/System.h"
#include "core/UserDefaults.h"

namespace nocten::Config {

namespace {

// An hour of the clock, else the default: a stored 24 or 2^40 is as unusable as a stored text.
int storedHour(const char* key, int fallback) {
  const auto hour = UserDefaults::standard().typedInteger(key);
  return hour && *hour >= 0 && *hour <= 23 ? static_cast<int>(*hour) : fallback;
}

}  // namespace

int startHour() { return storedHour("blockStartHour", 0); }

int endHour() { return storedHour("blockEndHour", 6); }

bool blockingEnabled() { return UserDefaults::standard().typedBool("blockingEnabled").value_or(true); }

bool use24HourClock() {
  if (auto stored = UserDefaults::standard().typedBool("use24HourClock")) return *stored;
  return systemPrefers24HourClock();
}

bool systemPrefers24HourClock() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status) || !generator) return true;
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("j"), status);
  if (U_FAILURE(status)) return true;
  // Quoted text is literal, not a pattern symbol.
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted && c == u'a') {
      return false;
    }
  }
  return true;
}

void seedClockFormatFromSystem() {
  auto& defaults = UserDefaults::standard();
  if (defaults.object("use24HourClock")) return;
  defaults.set("use24HourClock", systemPrefers24HourClock());
}

bool isBlockingNow(const QDateTime& date) {
  const int h = date.toLocalTime().time().hour();
  const int s = startHour();
  const int e = endHour();
  if (s == e) return false;
  if (s < e) return s <= h && h < e;
  return h >= s || h < e;
}

const std::vector<int>& selectableStartHours() {
  static const std::vector<int> hours{20, 21, 22, 23, 0, 1, 2};
  return hours;
}

std::vector<int> startHourOptions(int including) {
  std::vector<int> hours = selectableStartHours();
  if (std::find(hours.begin(), hours.end(), including) != hours.end()) return hours;
  hours.push_back(including);
  std::stable_sort(hours.begin(), hours.end(), [](int a, int b) {
    auto key = [](int x) { return x >= 12 ? x - 24 : x; };
    return key(a) < key(b);
  });
  return hours;
}

std::string logDirectory() { return homeDirectory() + "/Library/Logs/Nocten"; }

bool ensureLogDirectory() { return FileUtil::ensureDirectory(logDirectory()); }

std::string stdoutLogPath() { return logDirectory() + "/nocten.log"; }

std::string unlockLogPath() { return logDirectory() + "/nocten-unlock.log"; }

}  // namespace nocten::Config
