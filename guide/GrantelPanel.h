#pragma once

#include <QUrl>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nocten {

// A privacy pane of System Settings that the guide can open. Compared and hashed by its raw value.
class GrantelPanel {
 public:
  enum Case { accessibility, screenRecording, appManagement };

  constexpr GrantelPanel(Case value)
      : value_(value) {}  // NOLINT: a case converts, as in `present(GrantelPanel::accessibility, ...)`

  // None for any string but the three raw values.
  static std::optional<GrantelPanel> fromRawValue(std::string_view rawValue);
  static const std::array<GrantelPanel, 3>& allCases();

  [[nodiscard]] constexpr Case value() const { return value_; }
  [[nodiscard]] std::string rawValue() const;
  // The pane's name as System Settings shows it.
  [[nodiscard]] std::string title() const;
  // The deep link that opens the pane.
  [[nodiscard]] QUrl settingsURL() const;

  bool operator==(const GrantelPanel&) const = default;

 private:
  Case value_;
};

}  // namespace nocten

template <>
struct std::hash<nocten::GrantelPanel> {
  std::size_t operator()(const nocten::GrantelPanel& panel) const noexcept {
    return std::hash<std::string>()(panel.rawValue());
  }
};
