#pragma once

// Qt's global coordinates have their origin at the top left of the virtual desktop with y down; the
// layers above use AppKit's, with the origin at the bottom left of the primary screen and y up.

#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Platform.h"

namespace nocten::linux_platform {

Rect appKitRectFromQt(const Rect& qt, const Rect& primaryQt);
Rect qtRectFromAppKit(const Rect& appKit, const Rect& primaryQt);

struct QtScreenGeometry {
  Rect geometry;
  Rect availableGeometry;
  std::string name;
};

// The first entry is the primary screen.
std::vector<Screen> appKitScreens(const std::vector<QtScreenGeometry>& screens);

}  // namespace nocten::linux_platform
