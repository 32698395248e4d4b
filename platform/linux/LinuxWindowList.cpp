#include <QGuiApplication>
#include <QScreen>

#include "platform/linux/LinuxServices.h"
#include "platform/linux/QtScreenList.h"
#include "platform/linux/X11ClientList.h"

namespace nocten::linux_platform {

namespace {

// The window manager's clients with their frames. X root coordinates are Qt's global coordinates at
// the scale factor 1 the app runs at, so the displays' bounds are the Qt screens' geometries.
class X11WindowList final : public WindowList {
 public:
  std::vector<WindowInfo> onScreenWindows(std::optional<std::int32_t> ownerPID) override {
    std::vector<WindowInfo> result;
    if (!list_ && !failed_) {
      list_ = X11ClientList::open();
      failed_ = !list_;
    }
    if (!list_) return result;
    for (const X11Client& client : list_->clients(X11ClientList::state | X11ClientList::geometry, ownerPID)) {
      if (!client.onScreen || client.desktop) continue;
      result.push_back({client.pid, client.layer, client.frame});
    }
    return result;
  }

  std::optional<Rect> displayBounds(std::uint32_t displayNumber) override {
    QScreen* screen = screenOfDisplay(displayNumber);
    if (!screen) return std::nullopt;
    return toRect(screen->geometry());
  }

 private:
  std::unique_ptr<X11ClientList> list_;
  bool failed_ = false;
};

}  // namespace

std::uint32_t displayNumberAt(qsizetype index) { return static_cast<std::uint32_t>(index + 1); }

QScreen* screenOfDisplay(std::uint32_t displayNumber) {
  const auto screens = orderedScreens();
  if (displayNumber < 1 || displayNumber > static_cast<std::uint32_t>(screens.size())) return nullptr;
  return screens[static_cast<qsizetype>(displayNumber - 1)];
}

std::unique_ptr<WindowList> makeWindowList() { return std::make_unique<X11WindowList>(); }

}  // namespace nocten::linux_platform
