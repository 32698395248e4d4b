#pragma once

#include <cstdint>
#include <optional>

#include "platform/Geometry.h"

namespace nocten {

// Where the System Settings window is, in AppKit coordinates.
struct SettingsWindowSnapshot {
  std::int32_t pid = 0;
  Rect frame;
  Rect visibleFrame;  // of the screen that holds the largest part of the window
  bool operator==(const SettingsWindowSnapshot&) const = default;
};

// Reads the window list afresh at every call; keeps nothing.
namespace SettingsWindowLocator {

inline constexpr const char* kSystemSettingsBundleIdentifier = "com.apple.systempreferences";

// The largest qualifying window of System Settings, while System Settings is the frontmost
// application; none otherwise.
std::optional<SettingsWindowSnapshot> frontmostWindow();
bool isSystemSettingsFrontmost();

}  // namespace SettingsWindowLocator

}  // namespace nocten
