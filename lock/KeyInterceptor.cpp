#include "lock/KeyInterceptor.h"

#include "core/System.h"
#include "lock/BypassController.h"
#include "platform/KeyCodes.h"

namespace nocten {

namespace {
constexpr double kHealthInterval = 5.0;
}  // namespace

KeyInterceptor::KeyInterceptor(BypassController& bypassController) : bypassController_(&bypassController) {}

KeyInterceptor::~KeyInterceptor() { stop(); }

bool KeyInterceptor::start() {
  if (!platform().accessibility->isProcessTrusted()) {
    print("Accessibility permission not granted. Event tap unavailable.");
    return false;
  }
  // The tap lives no longer than this interceptor (stop() and the destructor remove it).
  eventTap_ = platform().keyboardTaps->create([this](const KeyEvent& event) {
    if (event.type == KeyEventType::tapDisabledByTimeout ||
        event.type == KeyEventType::tapDisabledByUserInput) {
      return false;
    }
    return handleEvent(event);
  });
  if (!eventTap_) {
    print("Failed to create event tap. Is Accessibility permission granted?");
    return false;
  }
  eventTap_->setEnabled(true);
  healthTimer_ = RunLoop::main().schedule(kHealthInterval, true, [this] {
    if (eventTap_ && !eventTap_->isEnabled()) eventTap_->setEnabled(true);
  });
  return true;
}

void KeyInterceptor::stop() {
  if (healthTimer_) {
    healthTimer_->invalidate();
    healthTimer_.reset();
  }
  if (eventTap_) {
    eventTap_->setEnabled(false);
    eventTap_.reset();
  }
}

bool KeyInterceptor::handleEvent(const KeyEvent& event) {
  if (onEscape && event.keyCode == KeyCode::escape && event.type == KeyEventType::keyDown) {
    RunLoop::main().post(onEscape);
    return true;
  }
  BypassController* bypass = bypassController_.data();
  switch (event.type) {
    case KeyEventType::flagsChanged:
      if (bypass) bypass->handleFlagsChanged(event.keyCode, event.flags);
      return true;
    case KeyEventType::keyUp:
      if (bypass) bypass->handleKeyUp(event.keyCode);
      return true;
    case KeyEventType::keyDown:
      if (bypass) bypass->handleKeyDown(event.keyCode);
      return true;
    default:
      return false;
  }
}

}  // namespace nocten
