#include "guide/GrantelAssistant.h"

#include "guide/OverlayWindowController.h"
#include "guide/SettingsWindowLocator.h"
#include "platform/Platform.h"

namespace nocten {

namespace {

// Where System Settings is in front without a window of its own yet.
constexpr Rect kFallbackVisibleFrame{0, 0, 1100, 800};
constexpr double kFallbackInsetX = 80;
constexpr double kFallbackInsetY = 70;

}  // namespace

GrantelAssistant& GrantelAssistant::shared() {
  static auto* instance = new GrantelAssistant();
  return *instance;
}

GrantelAssistant::GrantelAssistant() : handle_(std::make_shared<Handle>(Handle{this})) {}

GrantelAssistant::~GrantelAssistant() {
  handle_.reset();
  dismiss();
}

void GrantelAssistant::present(GrantelPanel panel, const GrantelHostApp& hostApp,
                               const std::optional<Rect>& sourceFrameInScreen) {
  dismiss();
  pendingSourceFrameInScreen_ = sourceFrameInScreen;
  didPresentCurrentOverlay_ = false;
  std::weak_ptr<Handle> weak = handle_;
  overlayController_ = std::make_unique<OverlayWindowController>(hostApp, panel, [weak] {
    if (auto handle = weak.lock()) handle->assistant->dismiss();
  });
  platform().workspace->openURL(panel.settingsURL().toString().toStdString());
  startTracking();
}

void GrantelAssistant::enqueueRefresh() {
  RunLoop::main().post([weak = std::weak_ptr<Handle>(handle_)] {
    if (auto handle = weak.lock()) handle->assistant->refreshPosition();
  });
}

void GrantelAssistant::startTracking() {
  if (trackingTimer_) trackingTimer_->invalidate();
  std::weak_ptr<Handle> weak = handle_;
  trackingTimer_ = RunLoop::main().schedule(kTrackingInterval, true, [weak] {
    if (auto handle = weak.lock()) handle->assistant->enqueueRefresh();
  });
  Workspace& workspace = *platform().workspace;
  if (activationObserver_) workspace.removeObserver(*activationObserver_);
  activationObserver_ = workspace.addDidActivateApplicationObserver([weak] {
    if (auto handle = weak.lock()) handle->assistant->enqueueRefresh();
  });
  refreshPosition();
}

void GrantelAssistant::refreshPosition() {
  // A refresh queued before dismiss() finds no guide and leaves the state as dismiss() left it.
  if (!overlayController_) return;
  Rect settingsFrame;
  Rect visibleFrame;
  if (const auto snapshot = SettingsWindowLocator::frontmostWindow()) {
    settingsFrame = snapshot->frame;
    visibleFrame = snapshot->visibleFrame;
  } else {
    if (!SettingsWindowLocator::isSystemSettingsFrontmost()) {
      overlayController_->hide();
      return;
    }
    const auto main = platform().screens->mainScreen();
    visibleFrame = main ? main->visibleFrame : kFallbackVisibleFrame;
    settingsFrame = {visibleFrame.x + kFallbackInsetX, visibleFrame.y + kFallbackInsetY,
                     visibleFrame.width - 2 * kFallbackInsetX, visibleFrame.height - 2 * kFallbackInsetY};
  }

  if (!didPresentCurrentOverlay_) {
    overlayController_->present(pendingSourceFrameInScreen_, settingsFrame, visibleFrame);
    didPresentCurrentOverlay_ = true;
    return;
  }
  PlatformWindow* window = overlayController_->window();
  if (!window) return;
  const Point origin = OverlayWindowController::anchoredOrigin(settingsFrame, visibleFrame);
  Rect target = overlayController_->launchToFrame();
  target.x = origin.x;
  target.y = origin.y;
  overlayController_->setLaunchToFrame(target);
  if (overlayController_->isAnimatingLaunch()) return;
  const Rect current = window->frame();
  const Rect moved{origin.x, origin.y, current.width, current.height};
  if (moved != current) window->setFrame(moved);
  window->orderFrontRegardless();
}

void GrantelAssistant::dismiss() {
  if (trackingTimer_) trackingTimer_->invalidate();
  trackingTimer_.reset();
  if (activationObserver_) {
    platform().workspace->removeObserver(*activationObserver_);
    activationObserver_.reset();
  }
  if (overlayController_) {
    overlayController_->close();
    overlayController_.reset();
  }
  pendingSourceFrameInScreen_.reset();
  didPresentCurrentOverlay_ = false;
}

}  // namespace nocten
