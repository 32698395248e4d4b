#include "guide/GrantelPanel.h"

namespace nocten {

namespace {

struct Pane {
  GrantelPanel::Case value;
  const char* rawValue;
  const char* title;
};

constexpr Pane kPanes[] = {
    {GrantelPanel::accessibility, "Privacy_Accessibility", "Accessibility"},
    {GrantelPanel::screenRecording, "Privacy_ScreenCapture", "Screen Recording"},
    {GrantelPanel::appManagement, "Privacy_AppBundles", "App Management"},
};

const Pane& pane(GrantelPanel::Case value) { return kPanes[static_cast<int>(value)]; }

}  // namespace

std::optional<GrantelPanel> GrantelPanel::fromRawValue(std::string_view rawValue) {
  for (const Pane& p : kPanes) {
    if (rawValue == p.rawValue) return GrantelPanel(p.value);
  }
  return std::nullopt;
}

const std::array<GrantelPanel, 3>& GrantelPanel::allCases() {
  static const std::array<GrantelPanel, 3> cases{accessibility, screenRecording, appManagement};
  return cases;
}

std::string GrantelPanel::rawValue() const { return pane(value_).rawValue; }

std::string GrantelPanel::title() const { return pane(value_).title; }

QUrl GrantelPanel::settingsURL() const {
  return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?") +
              QString::fromLatin1(pane(value_).rawValue));
}

}  // namespace nocten
