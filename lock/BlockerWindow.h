#pragma once

#include <QPointer>
#include <memory>

#include "platform/Platform.h"

namespace nocten {

class ScreenManager;

// The night lock's one window type: a blocker covering one screen, the grace pill or the
// Accessibility card.
class BlockerWindow {
 public:
  // A black blocker over the screen hosting the overlay; its keys go to the manager's hold controller.
  static std::shared_ptr<BlockerWindow> blocker(const Screen& screen, ScreenManager* screenManager);
  static std::shared_ptr<BlockerWindow> gracePill(const Size& contentSize, ScreenManager* screenManager);
  static std::shared_ptr<BlockerWindow> permission(const Size& contentSize);

  [[nodiscard]] bool canBecomeKey() const;
  [[nodiscard]] bool canBecomeMain() const { return canBecomeKey(); }
  PlatformWindow& window() { return *window_; }

 private:
  enum class Kind { blocker, gracePill, permission };
  BlockerWindow(Kind kind, ScreenManager* screenManager, const WindowSpec& spec);

  QPointer<ScreenManager> screenManager_;
  Kind kind_;
  std::unique_ptr<PlatformWindow> window_;
};

}  // namespace nocten
