#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11.h"

// Xlib's macros clash with Qt's headers: Xlib comes after every header that includes Qt.
#include <X11/Xlib.h>

namespace nocten::linux_platform {

namespace {

class X11KeyState final : public KeyState {
 public:
  ~X11KeyState() override { closeOwnDisplay(display_); }

  bool isKeyDown(std::uint16_t keyCode) override {
    const auto x11 = x11KeycodeForMac(keyCode);
    if (!x11 || *x11 > 255) return false;
    // Without a display no key is known to be down.
    if (!display_) display_ = openOwnDisplay();
    if (!display_) return false;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    return (static_cast<unsigned char>(keys[*x11 / 8]) >> (*x11 % 8)) & 1u;
  }

 private:
  Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<KeyState> makeKeyState() { return std::make_unique<X11KeyState>(); }

}  // namespace nocten::linux_platform
