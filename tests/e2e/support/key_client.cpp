// A plain X client standing for "another application": a focused window that prints every key it
// receives ("press <keycode>" / "release <keycode>"), one line each, flushed at once.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 100, 0,
                                      WhitePixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      std::printf("ready\n");
    } else if (event.type == KeyPress) {
      std::printf("press %u\n", event.xkey.keycode);
    } else if (event.type == KeyRelease) {
      std::printf("release %u\n", event.xkey.keycode);
    } else if (event.type == FocusOut && event.xfocus.mode == NotifyNormal) {
      // Without a window manager nothing gives the focus back; keep it, as an active app would.
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    std::fflush(stdout);
  }
}
