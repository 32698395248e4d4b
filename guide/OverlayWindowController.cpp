#include "guide/OverlayWindowController.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "guide/OverlayContent.h"

namespace nocten {

namespace {

// Joins all spaces, stationary, ignored by the window cycle, beside full-screen windows.
constexpr std::uint64_t kCollectionBehavior = 1 | 16 | 64 | 256;
constexpr double kDisplayRefresh = 1.0 / 60;

Rect withSize(const Point& origin, const Size& size) { return {origin.x, origin.y, size.width, size.height}; }

bool isEmpty(const Rect& rect) { return rect.width <= 0 || rect.height <= 0; }

}  // namespace

OverlayWindowController::OverlayWindowController(const GrantelHostApp& hostApp, GrantelPanel panel,
                                                 std::function<void()> onBack)
    : content_(std::make_unique<OverlayContent>(hostApp, panel, std::move(onBack))) {
  WindowSpec spec;
  spec.frame = {0, 0, windowSize.width, windowSize.height};
  // Linux keeps floating and status-bar windows alike: on top, never focused.
  spec.level = WindowLevel::floating;
  spec.levelValue = kStatusBarWindowLevel;
  spec.collectionBehavior = kCollectionBehavior;
  spec.opaque = false;
  spec.blackBackground = false;
  spec.hasShadow = true;
  spec.ignoresMouseEvents = false;
  spec.canBecomeKey = false;
  window_ = platform().windows->create(spec);
  window_->setContent(QUrl(QStringLiteral("qrc:/Nocten/Guide/OverlayContentView.qml")),
                      {{QStringLiteral("content"), QVariant::fromValue<QObject*>(content_.get())}});
}

OverlayWindowController::~OverlayWindowController() {
  stopDisplayLink();
  // The window's view refers to the content: the window goes first.
  window_.reset();
}

Point OverlayWindowController::anchoredOrigin(const Rect& s, const Rect& v) {
  const double x0 = s.x + 170 + (std::max(s.width - 170, windowSize.width) - windowSize.width) * 0.5 - 8;
  const double y0 = s.y + 14;
  // The lower bound first: where the visible frame is too small, the upper bound wins.
  const double x = std::min(std::max(x0, v.x + 8), v.maxX() - windowSize.width - 8);
  const double y = std::min(std::max(y0, v.y + 8), v.maxY() - windowSize.height - 8);
  return {x, y};
}

void OverlayWindowController::present(const std::optional<Rect>& source, const Rect& settingsFrame,
                                      const Rect& visibleFrame) {
  stopDisplayLink();
  if (!window_) return;
  const Point origin = anchoredOrigin(settingsFrame, visibleFrame);
  if (source && !isEmpty(*source)) {
    isAnimatingLaunch_ = true;
    launchFromFrame_ = *source;
    launchToFrame_ = withSize(origin, windowSize);
    launchStartTime_ = RunLoop::main().uptime();
    window_->setAlpha(initialAlpha);
    window_->setFrame(*source);
    window_->orderFrontRegardless();
    stepLaunchAnimation();
    if (isAnimatingLaunch_) {
      launchDisplayLink_ = RunLoop::main().schedule(kDisplayRefresh, true, [this] { displayLinkDidFire(); });
    }
    return;
  }
  isAnimatingLaunch_ = false;
  window_->setAlpha(1);
  window_->setFrame(withSize(origin, windowSize));
  window_->orderFrontRegardless();
}

void OverlayWindowController::displayLinkDidFire() { stepLaunchAnimation(); }

double OverlayWindowController::launchProgress(double elapsed) {
  const double omega = 2 * std::numbers::pi / launchAnimationResponse;
  const double t = std::max(elapsed, 0.0);
  return std::clamp(1 - std::exp(-omega * t) * (1 + omega * t), 0.0, 1.0);
}

void OverlayWindowController::stepLaunchAnimation() {
  if (!window_) {
    stopDisplayLink();
    return;
  }
  const double t = std::max(RunLoop::main().uptime() - launchStartTime_, 0.0);
  if (t >= launchAnimationDuration) {
    isAnimatingLaunch_ = false;
    stopDisplayLink();
    window_->setAlpha(1);
    window_->setFrame(launchToFrame_);
    return;
  }
  const double p = launchProgress(t);
  window_->setAlpha(initialAlpha + (1 - initialAlpha) * p);
  window_->setFrame(curvedFrame(launchFromFrame_, launchToFrame_, p));
}

Rect OverlayWindowController::curvedFrame(const Rect& a, const Rect& b, double p) {
  const Point s{a.x + a.width / 2, a.y + a.height / 2};
  const Point e{b.x + b.width / 2, b.y + b.height / 2};
  const double lift = std::clamp(std::hypot(e.x - s.x, e.y - s.y) * 0.18, 44.0, 140.0);
  const Point c{(s.x + e.x) / 2, std::max(s.y, e.y) + lift};
  const double u = 1 - p;
  const Point q{u * u * s.x + 2 * p * u * c.x + p * p * e.x, u * u * s.y + 2 * p * u * c.y + p * p * e.y};
  const double width = a.width + (b.width - a.width) * p;
  const double height = a.height + (b.height - a.height) * p;
  return {q.x - width / 2, q.y - height / 2, width, height};
}

void OverlayWindowController::hide() {
  isAnimatingLaunch_ = false;
  stopDisplayLink();
  if (window_) window_->orderOut();
}

void OverlayWindowController::close() {
  stopDisplayLink();
  if (!window_) return;
  window_->orderOut();
  window_.reset();
}

void OverlayWindowController::stopDisplayLink() {
  if (launchDisplayLink_) launchDisplayLink_->invalidate();
  launchDisplayLink_.reset();
}

}  // namespace nocten
