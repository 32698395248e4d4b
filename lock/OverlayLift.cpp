#include "lock/OverlayLift.h"

#include "core/Constants.h"
#include "core/RunLoop.h"
#include "lock/BlockerWindow.h"

namespace nocten {

namespace {

void fadeWindows(const std::shared_ptr<OverlayLift::Owner>& owner, const std::function<void()>& completion) {
  if (!owner->isCurrent()) return;
  const auto windows = owner->windows();
  auto finished = [owner, completion] {
    RunLoop::main().post([owner, completion] {
      if (owner->isCurrent() && completion) completion();
    });
  };
  if (windows.empty()) {
    finished();
    return;
  }
  auto remaining = std::make_shared<std::size_t>(windows.size());
  for (const auto& window : windows) {
    window->window().animateAlpha(0.0, OVERLAY_FADE_OUT_DURATION, [remaining, finished] {
      if (--*remaining == 0) finished();
    });
  }
}

void fadeContent(const std::shared_ptr<OverlayLift::Owner>& owner, const std::function<void()>& completion) {
  if (!owner->isCurrent()) return;
  owner->fadeContent();
  RunLoop::main().after(OVERLAY_UI_FADE_OUT_DURATION,
                        [owner, completion] { fadeWindows(owner, completion); });
}

}  // namespace

void OverlayLift::run(bool confirmBeat, Owner owner, std::function<void()> completion) {
  auto shared = std::make_shared<Owner>(std::move(owner));
  if (confirmBeat) {
    shared->showConfirmation();
    RunLoop::main().after(UNLOCK_CONFIRM_DURATION, [shared, completion] { fadeContent(shared, completion); });
  } else {
    fadeContent(shared, completion);
  }
}

}  // namespace nocten
