#pragma once

#include <memory>

#include "onboarding/OnboardingNavigation.h"
#include "platform/Geometry.h"
#include "platform/Platform.h"

namespace nocten {

// The onboarding's window: 900 × 620, centred on the main screen, movable by its background,
// hosting the onboarding view with its navigation for the window's life.
class OnboardingWindow {
 public:
  static constexpr Size kContentSize{900, 620};

  explicit OnboardingWindow(std::unique_ptr<OnboardingNavigation> navigation);
  ~OnboardingWindow();
  OnboardingWindow(const OnboardingWindow&) = delete;
  OnboardingWindow& operator=(const OnboardingWindow&) = delete;

  void makeKeyAndOrderFront();
  [[nodiscard]] OnboardingNavigation& navigation() const { return *navigation_; }
  [[nodiscard]] PlatformWindow& platformWindow() const { return *window_; }

 private:
  // Declared before the window, so that the view's items go first.
  std::unique_ptr<OnboardingNavigation> navigation_;
  std::unique_ptr<PlatformWindow> window_;
};

}  // namespace nocten
