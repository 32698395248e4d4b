#include "tests/e2e/support/LockKeys.h"

#include <map>
#include <sstream>

namespace nocten::e2e {

std::vector<std::string> drawnKeys(const std::string& debugLog) {
  const std::string marker = "⟳ keys: ";
  const auto at = debugLog.rfind(marker);
  if (at == std::string::npos) return {};
  std::istringstream in(debugLog.substr(at + marker.size(), debugLog.find('\n', at) - at - marker.size()));
  std::vector<std::string> labels;
  for (std::string label; in >> label;) labels.push_back(label);
  return labels;
}

std::optional<unsigned> keycodeOfLabel(const std::string& label) {
  static const std::map<std::string, unsigned> keycodes{
      {"L.Shift", 50}, {"L.Ctrl", 37},   {"L.Alt", 64}, {"L.Super", 133}, {"R.Shift", 62}, {"R.Alt", 108},
      {"AltGr", 108},  {"R.Super", 134}, {"A", 38},     {"S", 39},        {"D", 40},       {"F", 41},
      {"G", 42},       {"H", 43},        {"J", 44},     {"K", 45},        {"L", 46},       {"Q", 24},
      {"W", 25},       {"E", 26},        {"R", 27},     {"T", 28},        {"Y", 29},       {"U", 30},
      {"I", 31},       {"O", 32},        {"P", 33},     {"Z", 52},        {"X", 53},       {"C", 54},
      {"V", 55},       {"B", 56},        {"N", 57},     {"M", 58},
  };
  const auto found = keycodes.find(label);
  if (found == keycodes.end()) return std::nullopt;
  return found->second;
}

}  // namespace nocten::e2e
