#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "core/RunLoop.h"
#include "platform/Platform.h"

namespace nocten {

class BypassController;

// Takes the keyboard from every application while the lock is up: every key event goes to the hold
// controller and is swallowed.
class KeyInterceptor {
 public:
  explicit KeyInterceptor(BypassController& bypassController);
  ~KeyInterceptor();
  KeyInterceptor(const KeyInterceptor&) = delete;
  KeyInterceptor& operator=(const KeyInterceptor&) = delete;

  // True when the tap runs. Called once per interceptor.
  bool start();
  // Gives the keyboard back at once; harmless when never started or already stopped.
  void stop();

  // Rehearsals turn Escape into a cancel; none on a real night.
  std::function<void()> onEscape;

 private:
  // True swallows the event.
  bool handleEvent(const KeyEvent& event);
  // While another application holds the keyboard the tap cannot take it: tries again every 100 ms
  // until it can, and says so.
  void retryWhileKeyboardHeld();

  std::unique_ptr<KeyboardTap> eventTap_;
  TimerRef healthTimer_;
  TimerRef retryTimer_;
  QPointer<BypassController> bypassController_;
};

}  // namespace nocten
