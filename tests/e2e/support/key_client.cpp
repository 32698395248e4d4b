// A plain X client standing for "another application": a window that prints every key it receives
// ("press <keycode>" / "release <keycode>") and every click ("click"), one line each, flushed at once.
// Without a window manager nothing gives it the focus back when a window that took it goes away, so by
// default it takes it back itself, as the active application of a desktop would get it back.
//   --keep-focus-as-is  never takes the focus back after the first time
//   --grab-button       also holds a passive grab of the left button on the root ("root click")
//   --raise-war         keeps its window above every other: raises it on every change of the stacking
//                       and every 100 ms, as a hostile client would
#include <X11/Xlib.h>
#include <sys/select.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool refocus = true, grabButton = false, raiseWar = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--keep-focus-as-is")) refocus = false;
    if (!std::strcmp(argv[i], "--grab-button")) grabButton = true;
    if (!std::strcmp(argv[i], "--raise-war")) raiseWar = true;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = raiseWar ? True : False;
  attributes.background_pixel = WhitePixel(display, screen);
  Window window = XCreateWindow(display, root, 10, 10, 200, 100, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window, "key client");  // how a window manager can be told to focus it
  XSelectInput(display, window,
               KeyPressMask | KeyReleaseMask | StructureNotifyMask | ButtonPressMask | VisibilityChangeMask);
  if (raiseWar) XSelectInput(display, root, SubstructureNotifyMask);
  if (grabButton)
    XGrabButton(display, Button1, AnyModifier, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                None, None);
  XMapWindow(display, window);
  bool mapped = false;
  for (;;) {
    bool raise = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.window == window && !mapped) {
        mapped = true;
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::printf("ready\n");
      } else if (event.type == KeyPress) {
        std::printf("press %u\n", event.xkey.keycode);
      } else if (event.type == KeyRelease) {
        std::printf("release %u\n", event.xkey.keycode);
      } else if (event.type == ButtonPress) {
        std::printf(event.xbutton.window == root ? "root click\n" : "click\n");
      } else if (event.type == ConfigureNotify || event.type == MapNotify || event.type == VisibilityNotify) {
        raise = true;
      }
      std::fflush(stdout);
    }
    if (mapped && raiseWar && raise) XRaiseWindow(display, window);
    if (mapped && refocus) {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      if (focus != window) XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XFlush(display);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    timeval timeout{0, 100000};
    if (select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout) == 0 && mapped && raiseWar)
      XRaiseWindow(display, window);
  }
}
