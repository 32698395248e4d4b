#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/RunLoop.h"
#include "guide/GrantelHostApp.h"
#include "guide/GrantelPanel.h"
#include "platform/Platform.h"

namespace nocten {

class OverlayContent;

// Owns the guide panel: a passive panel (it never becomes the key or main window) at the status-bar
// level that floats the guide's card over the lower part of the System Settings window. Places it by
// a fixed anchor and can let it fly in along a curved path from a source rectangle.
class OverlayWindowController {
 public:
  static constexpr Size windowSize{530, 109};
  static constexpr double launchAnimationDuration = 0.72;
  static constexpr double launchAnimationResponse = 0.72;
  static constexpr double launchAnimationDampingFraction = 1.0;
  static constexpr double initialAlpha = 0.9;
  static constexpr int kStatusBarWindowLevel = 25;

  // Builds the panel and its content; nothing is shown.
  OverlayWindowController(const GrantelHostApp& hostApp, GrantelPanel panel, std::function<void()> onBack);
  ~OverlayWindowController();
  OverlayWindowController(const OverlayWindowController&) = delete;
  OverlayWindowController& operator=(const OverlayWindowController&) = delete;

  // The first showing: at the anchor, or flying in from a source rectangle that is given and not
  // empty.
  void present(const std::optional<Rect>& source, const Rect& settingsFrame, const Rect& visibleFrame);
  // The panel's origin for that window and screen.
  static Point anchoredOrigin(const Rect& settingsFrame, const Rect& visibleFrame);
  // Stops a fly-in where it is and orders the panel out.
  void hide();
  // Stops a fly-in, orders the panel out and closes it: the controller has no window afterwards.
  void close();
  // One frame of the fly-in, at every display refresh.
  void displayLinkDidFire();

  // The panel's frame at that point (0–1) of the fly-in: along a quadratic curve that bows upwards,
  // its size interpolated.
  static Rect curvedFrame(const Rect& from, const Rect& to, double progress);
  // The fly-in's progress after that many seconds: the step response of a critically damped spring.
  static double launchProgress(double elapsed);

  // None once closed.
  [[nodiscard]] PlatformWindow* window() const { return window_.get(); }
  [[nodiscard]] OverlayContent* content() const { return content_.get(); }
  [[nodiscard]] Rect launchToFrame() const { return launchToFrame_; }
  void setLaunchToFrame(const Rect& frame) { launchToFrame_ = frame; }
  [[nodiscard]] bool isAnimatingLaunch() const { return isAnimatingLaunch_; }

 private:
  void stepLaunchAnimation();
  void stopDisplayLink();

  std::unique_ptr<OverlayContent> content_;
  std::unique_ptr<PlatformWindow> window_;
  TimerRef launchDisplayLink_;
  double launchStartTime_ = 0;
  Rect launchFromFrame_;
  Rect launchToFrame_;
  bool isAnimatingLaunch_ = false;
};

}  // namespace nocten
