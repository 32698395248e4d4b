#pragma once

#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

namespace nocten::StoredNumbers {

// The user defaults read the way the onboarding's keys are meant to be read: a number of either
// kind, a Boolean (1 or 0) or a string that starts with a number is taken for its number, and
// anything else, an absent key included, reads as 0. Integers are truncated towards zero and
// saturate at the ends of the 64-bit range; a real that is not finite reads as 0.
std::int64_t integer(const std::string& key);
double real(const std::string& key);
// The array under the key when every element is a string, else none.
std::optional<QStringList> stringArray(const std::string& key);

}  // namespace nocten::StoredNumbers
