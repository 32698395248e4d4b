#include "onboarding/OnboardingModel.h"

#include <cmath>
#include <limits>

#include "core/UserDefaults.h"
#include "onboarding/NightHour.h"
#include "onboarding/StoredNumbers.h"

namespace nocten {

namespace {

constexpr const char* kLateKey = "onboardingV2Late";
constexpr const char* kNightsKey = "onboardingV2Nights";
constexpr const char* kWantKey = "onboardingV2Want";
constexpr const char* kKeepsKey = "onboardingV2Keeps";
constexpr const char* kLockKey = "onboardingV2Lock";

// A stored hour is taken from 1 up; one too large for the model's hours counts as unanswered.
std::optional<int> storedHour(const char* key) {
  const std::int64_t value = StoredNumbers::integer(key);
  if (value < 1 || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

template <typename T>
QVariant variant(const std::optional<T>& value) {
  return value ? QVariant::fromValue(*value) : QVariant();
}

}  // namespace

OnboardingModel::OnboardingModel(QObject* parent) : QObject(parent) {}

std::unique_ptr<OnboardingModel> OnboardingModel::restored() {
  auto model = std::make_unique<OnboardingModel>();
  model->late_ = storedHour(kLateKey);
  if (const double nights = StoredNumbers::real(kNightsKey); nights > 0) model->nightsFactor_ = nights;
  model->want_ = storedHour(kWantKey);
  model->keeps_ = StoredNumbers::stringArray(kKeepsKey).value_or(QStringList{});
  if (const auto lock = storedHour(kLockKey)) model->lockNight_ = *lock;
  return model;
}

void OnboardingModel::save() const {
  auto& defaults = UserDefaults::standard();
  defaults.set(kLateKey, late_.value_or(-1));
  defaults.set(kNightsKey, nightsFactor_.value_or(-1.0));
  defaults.set(kWantKey, want_.value_or(-1));
  Value::Array keeps;
  for (const QString& keep : keeps_) keeps.emplace_back(keep.toStdString());
  defaults.set(kKeepsKey, keeps);
  defaults.set(kLockKey, lockNight_);
}

void OnboardingModel::setLate(std::optional<int> late) {
  if (late == late_) return;
  late_ = late;
  emit lateChanged();
  emit derivedChanged();
}

void OnboardingModel::setNightsFactor(std::optional<double> nightsFactor) {
  if (nightsFactor == nightsFactor_) return;
  nightsFactor_ = nightsFactor;
  emit nightsFactorChanged();
  emit derivedChanged();
}

void OnboardingModel::setWant(std::optional<int> want) {
  if (want == want_) return;
  want_ = want;
  emit wantChanged();
  emit derivedChanged();
}

void OnboardingModel::setKeeps(const QStringList& keeps) {
  if (keeps == keeps_) return;
  keeps_ = keeps;
  emit keepsChanged();
  emit derivedChanged();
}

void OnboardingModel::setLockNight(int lockNight) {
  if (lockNight == lockNight_) return;
  lockNight_ = lockNight;
  emit lockNightChanged();
}

std::optional<int> OnboardingModel::weeklyHours() const {
  if (!late_ || !want_ || !nightsFactor_ || *want_ >= *late_) return std::nullopt;
  const double hours = std::round(*nightsFactor_ * (static_cast<double>(*late_) - *want_));
  if (!(hours >= 2)) return 2;
  // Restored answers have no upper bound; a figure beyond the integers saturates.
  if (hours >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(hours);
}

QString OnboardingModel::mirrorLine() const {
  if (!late_ || !nightsFactor_) return QStringLiteral("You're up too late, too often.");
  const QString time = nightHourPhrase(*late_);
  const QString frequency = *nightsFactor_ >= 7   ? QStringLiteral("most nights")
                            : *nightsFactor_ >= 4 ? QStringLiteral("several nights a week")
                                                  : QStringLiteral("some nights");
  QString reason;
  if (!keeps_.isEmpty() && !keeps_.contains(QStringLiteral("everything")))
    reason = QStringLiteral(" Mostly ") + keeps_.first() + QLatin1Char('.');
  return QStringLiteral("You're up until about ") + time + QStringLiteral(", ") + frequency +
         QLatin1Char('.') + reason;
}

QVariant OnboardingModel::lateValue() const { return variant(late_); }
QVariant OnboardingModel::nightsFactorValue() const { return variant(nightsFactor_); }
QVariant OnboardingModel::wantValue() const { return variant(want_); }
QVariant OnboardingModel::weeklyHoursValue() const { return variant(weeklyHours()); }

}  // namespace nocten
