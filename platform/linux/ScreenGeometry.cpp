#include "platform/linux/ScreenGeometry.h"

namespace nocten::linux_platform {

Rect appKitRectFromQt(const Rect& qt, const Rect& primaryQt) {
  return {qt.x - primaryQt.x, primaryQt.maxY() - qt.maxY(), qt.width, qt.height};
}

Rect qtRectFromAppKit(const Rect& appKit, const Rect& primaryQt) {
  return {appKit.x + primaryQt.x, primaryQt.maxY() - appKit.maxY(), appKit.width, appKit.height};
}

std::vector<Screen> appKitScreens(const std::vector<QtScreenGeometry>& screens) {
  std::vector<Screen> result;
  if (screens.empty()) return result;
  const Rect primary = screens.front().geometry;
  result.reserve(screens.size());
  for (const auto& screen : screens) {
    result.push_back({appKitRectFromQt(screen.geometry, primary),
                      appKitRectFromQt(screen.availableGeometry, primary), screen.name});
  }
  return result;
}

}  // namespace nocten::linux_platform
