#include "lock/BlockerWindow.h"

#include <QUrl>
#include <algorithm>

#include "lock/BypassController.h"
#include "lock/ScreenManager.h"
#include "lock/ViewAction.h"

namespace nocten {

namespace {

// Can join all spaces, stationary, ignores the window cycle, full-screen auxiliary.
constexpr std::uint64_t kCollectionBehavior = 1 | 16 | 64 | 256;

WindowSpec floatingSpec(const Size& size, int levelValue) {
  WindowSpec spec;
  spec.frame = Rect{0, 0, size.width, size.height};
  spec.level = WindowLevel::floating;
  spec.levelValue = levelValue;
  spec.collectionBehavior = kCollectionBehavior;
  spec.opaque = false;
  spec.blackBackground = false;
  spec.canBecomeKey = false;
  return spec;
}

}  // namespace

BlockerWindow::BlockerWindow(Kind kind, ScreenManager* screenManager, const WindowSpec& spec)
    : screenManager_(screenManager), kind_(kind), window_(platform().windows->create(spec)) {
  QPointer<ScreenManager> weak = screenManager_;
  // Keys that reach the window itself (when the tap is not running) feed the same hold controller.
  PlatformWindow::KeyHandlers handlers;
  handlers.keyDown = [weak](std::uint16_t code) {
    if (weak) weak->bypassController().handleKeyDown(code);
  };
  handlers.keyUp = [weak](std::uint16_t code) {
    if (weak) weak->bypassController().handleKeyUp(code);
  };
  handlers.flagsChanged = [weak](std::uint16_t code, std::uint64_t flags) {
    if (weak) weak->bypassController().handleFlagsChanged(code, flags);
  };
  window_->setKeyHandlers(std::move(handlers));
}

std::shared_ptr<BlockerWindow> BlockerWindow::blocker(const Screen& screen, ScreenManager* screenManager) {
  WindowSpec spec;
  spec.frame = screen.frame;
  spec.level = WindowLevel::screenSaver;
  spec.levelValue = 13;
  spec.collectionBehavior = kCollectionBehavior;
  spec.opaque = true;
  spec.blackBackground = true;
  spec.hasShadow = false;
  spec.ignoresMouseEvents = false;
  spec.canBecomeKey = true;
  std::shared_ptr<BlockerWindow> window(new BlockerWindow(Kind::blocker, screenManager, spec));
  QVariantMap properties;
  properties.insert("bypassController", QVariant::fromValue<QObject*>(&screenManager->bypassController()));
  properties.insert("screenManager", QVariant::fromValue<QObject*>(screenManager));
  properties.insert("appeared", false);
  window->window_->setContent(QUrl(QStringLiteral("qrc:/Nocten/Lock/BlockerOverlayView.qml")), properties);
  window->window_->setFrame(screen.frame);
  return window;
}

std::shared_ptr<BlockerWindow> BlockerWindow::gracePill(ScreenManager* screenManager,
                                                        const Screen& mainScreen) {
  WindowSpec spec = floatingSpec(Size{400, 80}, 5);
  spec.hasShadow = true;
  spec.movableByBackground = true;
  std::shared_ptr<BlockerWindow> pill(new BlockerWindow(Kind::gracePill, screenManager, spec));
  QVariantMap properties;
  properties.insert("screenManager", QVariant::fromValue<QObject*>(screenManager));
  pill->window_->setContent(QUrl(QStringLiteral("qrc:/Nocten/Lock/GraceCountdownView.qml")), properties);
  const Size fitting = pill->window_->fittingSize();
  const double width = std::max(fitting.width + 8, 220.0);
  const double height = std::max(fitting.height + 8, 56.0);
  const Rect& visible = mainScreen.visibleFrame;
  pill->window_->setFrame(Rect{visible.maxX() - width - 24, visible.maxY() - height - 24, width, height});
  return pill;
}

std::shared_ptr<BlockerWindow> BlockerWindow::permission(std::function<void()> openSettings, QObject* parent,
                                                         const Screen& mainScreen) {
  WindowSpec spec = floatingSpec(Size{520, 400}, 3);
  spec.hasShadow = false;
  spec.ignoresMouseEvents = false;
  std::shared_ptr<BlockerWindow> card(new BlockerWindow(Kind::permission, nullptr, spec));
  auto* action = new ViewAction(std::move(openSettings), parent);
  QVariantMap properties;
  properties.insert("openSettingsAction", QVariant::fromValue<QObject*>(action));
  card->window_->setContent(QUrl(QStringLiteral("qrc:/Nocten/Lock/AccessibilityCardView.qml")), properties);
  const Size fitting = card->window_->fittingSize();
  const double width = std::max(fitting.width, 440.0);
  const double height = std::max(fitting.height, 220.0);
  const Rect& visible = mainScreen.visibleFrame;
  card->window_->setFrame(Rect{visible.maxX() - width - 10, visible.maxY() - height - 10, width, height});
  return card;
}

bool BlockerWindow::canBecomeKey() const { return kind_ == Kind::blocker; }

}  // namespace nocten
