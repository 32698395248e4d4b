#include "lock/KeyInterceptor.h"

#include <cmath>
#include <string>

#include "core/DebugLog.h"
#include "core/System.h"
#include "lock/BypassController.h"
#include "platform/KeyCodes.h"

namespace nocten {

namespace {
constexpr double kHealthInterval = 5.0;
constexpr double kGrabRetryInterval = 0.1;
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
    if (eventTap_ && !eventTap_->isEnabled()) {
      eventTap_->setEnabled(true);
      retryWhileKeyboardHeld();
    }
  });
  retryWhileKeyboardHeld();
  return true;
}

void KeyInterceptor::retryWhileKeyboardHeld() {
  if (retryTimer_ || !eventTap_ || eventTap_->isEnabled()) return;
  print("Warning: another application holds the keyboard — retrying every 100 ms.");
  DebugLog::shared().append("keyboard held by another application — retrying every 100 ms");
  const double since = RunLoop::main().uptime();
  retryTimer_ = RunLoop::main().schedule(kGrabRetryInterval, true, [this, since] {
    if (!eventTap_) return;
    eventTap_->setEnabled(true);
    if (!eventTap_->isEnabled()) return;
    retryTimer_->invalidate();
    retryTimer_.reset();
    const auto waited = std::lround((RunLoop::main().uptime() - since) * 1000.0);
    print("Keyboard taken after " + std::to_string(waited) + " ms.");
    DebugLog::shared().append("keyboard taken after " + std::to_string(waited) + " ms");
  });
}

void KeyInterceptor::stop() {
  if (healthTimer_) {
    healthTimer_->invalidate();
    healthTimer_.reset();
  }
  if (retryTimer_) {
    retryTimer_->invalidate();
    retryTimer_.reset();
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
