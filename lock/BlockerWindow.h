#pragma once

#include <QPointer>
#include <functional>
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
  // The grace countdown bound to the manager, in the top-right corner of the main screen's visible
  // frame, 24 points in; not yet shown.
  static std::shared_ptr<BlockerWindow> gracePill(ScreenManager* screenManager, const Screen& mainScreen);
  // The Accessibility card, whose button runs the action, 10 points inside the top-right corner of the
  // main screen's visible frame; not yet shown. The action's object lives as long as the parent.
  static std::shared_ptr<BlockerWindow> permission(std::function<void()> openSettings, QObject* parent,
                                                   const Screen& mainScreen);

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
