// Xlib's macros (Bool, Status, None) clash with Qt's headers, so Xlib stays in files of its own.
#include <X11/Xlib.h>

namespace nocten::linux_platform {

bool displayReachable() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace nocten::linux_platform
