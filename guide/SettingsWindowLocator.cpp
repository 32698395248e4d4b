#include "guide/SettingsWindowLocator.h"

#include <algorithm>
#include <vector>

#include "platform/Platform.h"

namespace nocten::SettingsWindowLocator {

namespace {

constexpr int kNormalWindowLayer = 0;
constexpr double kMinimumWidth = 320;
constexpr double kMinimumHeight = 240;

struct Geometry {
  Rect frame;
  Rect visibleFrame;
};

double intersectionArea(const Rect& a, const Rect& b) {
  const double width = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
  const double height = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

// A rectangle of the window list (origin top left, y down) in AppKit coordinates, with the visible
// frame of the screen that holds most of it.
Geometry appKitGeometry(const Rect& r) {
  const Platform& p = platform();
  struct Candidate {
    Screen screen;
    Rect bounds;
  };
  std::optional<Candidate> best;
  double bestArea = 0;
  for (const Screen& screen : p.screens->screens()) {
    if (!screen.displayNumber) continue;
    const auto bounds = p.windowList->displayBounds(*screen.displayNumber);
    if (!bounds) continue;
    const double area = intersectionArea(*bounds, r);
    if (area <= 0) continue;
    if (!best || area > bestArea) {
      best = Candidate{screen, *bounds};
      bestArea = area;
    }
  }
  if (!best) {
    const auto main = p.screens->mainScreen();
    return {r, main ? main->visibleFrame : Rect{0, 0, r.width, r.height}};
  }
  const Rect& f = best->screen.frame;
  const Rect& b = best->bounds;
  return {{f.x + (r.x - b.x), f.maxY() - (r.y - b.y) - r.height, r.width, r.height},
          best->screen.visibleFrame};
}

}  // namespace

bool isSystemSettingsFrontmost() {
  const auto app = platform().workspace->frontmostApplication();
  return app && app->bundleIdentifier && *app->bundleIdentifier == kSystemSettingsBundleIdentifier;
}

std::optional<SettingsWindowSnapshot> frontmostWindow() {
  if (!isSystemSettingsFrontmost()) return std::nullopt;
  const Platform& p = platform();
  const auto apps = p.workspace->runningApplications(kSystemSettingsBundleIdentifier);
  if (apps.empty()) return std::nullopt;
  const auto chosen = std::find_if(apps.begin(), apps.end(), [](const RunningApplication& app) {
    return app.activationPolicy != Application::ActivationPolicy::prohibited;
  });
  const std::int32_t pid = (chosen != apps.end() ? *chosen : apps.front()).processIdentifier;

  std::optional<SettingsWindowSnapshot> best;
  for (const WindowInfo& window : p.windowList->onScreenWindows(pid)) {
    if (window.ownerPID != pid || window.layer != kNormalWindowLayer) continue;
    const Geometry geometry = appKitGeometry(window.bounds);
    if (!(geometry.frame.width > kMinimumWidth && geometry.frame.height > kMinimumHeight)) continue;
    // Among equal areas the frontmost stays.
    if (!best || geometry.frame.width * geometry.frame.height > best->frame.width * best->frame.height) {
      best = SettingsWindowSnapshot{pid, geometry.frame, geometry.visibleFrame};
    }
  }
  return best;
}

}  // namespace nocten::SettingsWindowLocator
