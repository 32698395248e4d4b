#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <array>
#include <optional>

namespace nocten {

namespace Beats {
Q_NAMESPACE
QML_NAMED_ELEMENT(OnboardingBeat)

// The screens of the onboarding in their fixed order (OnboardingBeat, below). The raw values are
// the stored form of a position and must never change; 13 belongs to no beat.
enum class Value : int {
  brand = 0,
  promise = 1,
  q1Latest = 2,
  q2Nights = 3,
  q3Want = 4,
  q4Keeps = 5,
  mirror = 6,
  howItWorks = 7,
  accessibility = 8,
  demo = 9,
  debrief = 10,
  science = 11,
  schedule = 12,
  finale = 14,
};

// QML reads enumeration values only by capitalised names: the same beats for the views, as
// OnboardingBeat.Brand and so on.
enum Qml : int {
  Brand = static_cast<int>(Value::brand),
  Promise = static_cast<int>(Value::promise),
  Q1Latest = static_cast<int>(Value::q1Latest),
  Q2Nights = static_cast<int>(Value::q2Nights),
  Q3Want = static_cast<int>(Value::q3Want),
  Q4Keeps = static_cast<int>(Value::q4Keeps),
  Mirror = static_cast<int>(Value::mirror),
  HowItWorks = static_cast<int>(Value::howItWorks),
  Accessibility = static_cast<int>(Value::accessibility),
  Demo = static_cast<int>(Value::demo),
  Debrief = static_cast<int>(Value::debrief),
  Science = static_cast<int>(Value::science),
  Schedule = static_cast<int>(Value::schedule),
  Finale = static_cast<int>(Value::finale),
};
Q_ENUM_NS(Qml)

// Every beat, in order.
inline constexpr std::array<Value, 14> all{
    Value::brand,   Value::promise, Value::q1Latest,   Value::q2Nights,      Value::q3Want,
    Value::q4Keeps, Value::mirror,  Value::howItWorks, Value::accessibility, Value::demo,
    Value::debrief, Value::science, Value::schedule,   Value::finale,
};

inline constexpr int raw(Value beat) { return static_cast<int>(beat); }
// The beat of a stored raw value; none for 13, negatives and 15 and above.
std::optional<Value> fromRaw(long long raw);

// Where the real onboarding opens: the last checkpoint (brand, accessibility, schedule, finale)
// reached by the stored beat.
Value resumePoint();

// The user defaults key of the beat last navigated to.
inline constexpr const char* kStoredBeatKey = "onboardingV2Beat";

}  // namespace Beats

using OnboardingBeat = Beats::Value;

}  // namespace nocten
