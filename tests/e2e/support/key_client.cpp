// A plain X client standing for "another application": a window that prints every key it receives
// ("press <keycode>" / "release <keycode>"), one line each, flushed at once. Without a window manager
// nothing gives it the focus back when a window that took it goes away, so it takes it back itself,
// as the active application of a desktop would get it back.
#include <X11/Xlib.h>
#include <sys/select.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 100, 0,
                                      WhitePixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "key client");  // how a window manager can be told to focus it
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(display, window);
  bool mapped = false;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !mapped) {
        mapped = true;
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::printf("ready\n");
      } else if (event.type == KeyPress) {
        std::printf("press %u\n", event.xkey.keycode);
      } else if (event.type == KeyRelease) {
        std::printf("release %u\n", event.xkey.keycode);
      }
      std::fflush(stdout);
    }
    if (mapped) {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      if (focus != window) XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XFlush(display);
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    timeval timeout{0, 100000};
    select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout);
  }
}
