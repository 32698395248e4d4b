// Other applications' windows, through the window manager's client list (EWMH).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

#include "platform/linux/X11.h"

namespace nocten::linux_platform {

namespace {

std::vector<unsigned long> windowList(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> result;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False,
                         AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    result.assign(values, values + count);
  }
  if (data) XFree(data);
  return result;
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name) {
  const auto values = windowList(display, window, name);
  if (values.empty()) return std::nullopt;
  return values.front();
}

bool isHidden(Display* display, Window window) {
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  for (unsigned long state : windowList(display, window, "_NET_WM_STATE")) {
    if (state == hidden) return true;
  }
  return false;
}

}  // namespace

std::vector<unsigned long> iconifyOtherClients(unsigned long ownPid) {
  Display* display = openOwnDisplay();
  if (!display) return {};
  std::vector<unsigned long> iconified;
  const int screen = DefaultScreen(display);
  for (unsigned long client : windowList(display, DefaultRootWindow(display), "_NET_CLIENT_LIST")) {
    const auto pid = cardinal(display, client, "_NET_WM_PID");
    if ((pid && *pid == ownPid) || isHidden(display, client)) continue;
    if (XIconifyWindow(display, client, screen)) iconified.push_back(client);
  }
  XFlush(display);
  closeOwnDisplay(display);
  return iconified;
}

void restoreClients(const std::vector<unsigned long>& windows) {
  if (windows.empty()) return;
  Display* display = openOwnDisplay();
  if (!display) return;
  const Window root = DefaultRootWindow(display);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  for (unsigned long window : windows) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the window manager shows the window again
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XFlush(display);
  closeOwnDisplay(display);
}

}  // namespace nocten::linux_platform
