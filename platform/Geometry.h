#pragma once

namespace nocten {

// Rectangles above the platform layer are in AppKit global coordinates: origin at the bottom left of
// the primary screen, y up, in points.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  [[nodiscard]] double maxX() const { return x + width; }
  [[nodiscard]] double maxY() const { return y + height; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

}  // namespace nocten
