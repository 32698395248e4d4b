#include "onboarding/StoredNumbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/UserDefaults.h"

namespace nocten::StoredNumbers {

namespace {

std::int64_t truncated(double value) {
  if (!std::isfinite(value)) return 0;
  constexpr double kMax = 9223372036854775807.0;
  if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The number a string starts with (after blanks), as strtod reads it; 0 without one.
double leadingNumber(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  if (end == start) return 0;
  return value;
}

std::int64_t leadingInteger(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  const long long value = std::strtoll(start, &end, 10);  // saturates on overflow
  if (end == start) return 0;
  return value;
}

}  // namespace

std::int64_t integer(const std::string& key) {
  const auto value = UserDefaults::standard().object(key);
  if (!value) return 0;
  if (const auto* i = value->get<std::int64_t>()) return *i;
  if (const auto* d = value->get<double>()) return truncated(*d);
  if (const auto* b = value->get<bool>()) return *b ? 1 : 0;
  if (const auto* s = value->get<std::string>()) return leadingInteger(*s);
  return 0;
}

double real(const std::string& key) {
  const auto value = UserDefaults::standard().object(key);
  if (!value) return 0;
  double result = 0;
  if (const auto* d = value->get<double>()) result = *d;
  if (const auto* i = value->get<std::int64_t>()) result = static_cast<double>(*i);
  if (const auto* b = value->get<bool>()) result = *b ? 1 : 0;
  if (const auto* s = value->get<std::string>()) result = leadingNumber(*s);
  return std::isfinite(result) ? result : 0;
}

std::optional<QStringList> stringArray(const std::string& key) {
  const auto value = UserDefaults::standard().object(key);
  if (!value) return std::nullopt;
  const auto* array = value->get<Value::Array>();
  if (!array) return std::nullopt;
  QStringList strings;
  for (const Value& element : *array) {
    const auto* s = element.get<std::string>();
    if (!s) return std::nullopt;
    strings.append(QString::fromStdString(*s));
  }
  return strings;
}

}  // namespace nocten::StoredNumbers
