#include "tests/e2e/support/X11Tools.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

#include <cstdio>

namespace nocten::e2e {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  // A window looked at may be gone by the time it is asked about: not a reason to end the test.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XConnection::~XConnection() {
  if (display_) XCloseDisplay(dpy(display_));
}

void XConnection::key(unsigned keycode, bool down) {
  XTestFakeKeyEvent(dpy(display_), keycode, down ? True : False, CurrentTime);
  XFlush(dpy(display_));
}

unsigned long XConnection::createWindow(int x, int y, int width, int height) {
  Display* d = dpy(display_);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0xffffff);
  XMapRaised(d, window);
  XSync(d, False);
  return window;
}

bool XConnection::canGrabKeyboard() {
  Display* d = dpy(display_);
  const int result = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (result == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
  XSync(d, False);
  return result == GrabSuccess;
}

bool XConnection::holdKeyboard() {
  Display* d = dpy(display_);
  const int result = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XSync(d, False);
  return result == GrabSuccess;
}

void XConnection::releaseKeyboard() {
  XUngrabKeyboard(dpy(display_), CurrentTime);
  XSync(dpy(display_), False);
}

void XConnection::click(int x, int y) {
  Display* d = dpy(display_);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

void XConnection::scroll(int x, int y, int turns, bool down) {
  Display* d = dpy(display_);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  for (int turn = 0; turn < turns; ++turn) {
    XTestFakeButtonEvent(d, down ? 5 : 4, True, CurrentTime);
    XTestFakeButtonEvent(d, down ? 5 : 4, False, CurrentTime);
  }
  XSync(d, False);
}

std::vector<unsigned long> XConnection::overrideRedirectWindows(int x, int y, int width, int height) {
  Display* d = dpy(display_);
  std::vector<Window> candidates;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
    candidates.assign(children, children + count);
  if (children) XFree(children);
  // The lock keeps its windows in the composite overlay window, which no query of the tree lists: it is
  // asked for and given back around the query, which changes nothing while the lock holds it.
  int eventBase = 0, errorBase = 0;
  if (XCompositeQueryExtension(d, &eventBase, &errorBase)) {
    const Window overlay = XCompositeGetOverlayWindow(d, DefaultRootWindow(d));
    children = nullptr;
    if (overlay && XQueryTree(d, overlay, &root, &parent, &children, &count))
      candidates.insert(candidates.end(), children, children + count);
    if (children) XFree(children);
    XCompositeReleaseOverlayWindow(d, DefaultRootWindow(d));
  }
  std::vector<unsigned long> found;
  for (Window window : candidates) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable) continue;
    if (a.override_redirect && a.x == x && a.y == y && a.width == width && a.height == height)
      found.push_back(window);
  }
  return found;
}

void XConnection::destroyWindow(unsigned long window) {
  XDestroyWindow(dpy(display_), window);
  XSync(dpy(display_), False);
}

void XConnection::killClientOf(unsigned long window) {
  XKillClient(dpy(display_), window);
  XSync(dpy(display_), False);
}

Rgb XConnection::pixel(int x, int y) {
  Display* d = dpy(display_);
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {};
  const unsigned long value = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return Rgb{static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
             static_cast<int>(value & 0xff)};
}

int XConnection::countPixels(int left, int top, int width, int height,
                             const std::function<bool(const Rgb&)>& kind, int step) {
  Display* d = dpy(display_);
  XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return 0;
  int count = 0;
  for (int y = 0; y < height; y += step) {
    for (int x = 0; x < width; x += step) {
      const unsigned long value = XGetPixel(image, x, y);
      count += kind(Rgb{static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
                        static_cast<int>(value & 0xff)})
                   ? 1
                   : 0;
    }
  }
  XDestroyImage(image);
  return count;
}

namespace {
// The root's current size: the Display structure keeps the size it had when the connection opened.
void rootSize(Display* d, unsigned& width, unsigned& height) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned border = 0, depth = 0;
  XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &width, &height, &border, &depth);
}
}  // namespace

int XConnection::rootWidth() {
  unsigned width = 0, height = 0;
  rootSize(dpy(display_), width, height);
  return static_cast<int>(width);
}

int XConnection::rootHeight() {
  unsigned width = 0, height = 0;
  rootSize(dpy(display_), width, height);
  return static_cast<int>(height);
}

bool XConnection::screenshot(const std::string& path) {
  Display* d = dpy(display_);
  const int width = rootWidth();
  const int height = rootHeight();
  XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    XDestroyImage(image);
    return false;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long value = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>((value >> 16) & 0xff),
                                    static_cast<unsigned char>((value >> 8) & 0xff),
                                    static_cast<unsigned char>(value & 0xff)};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
  XDestroyImage(image);
  return true;
}

std::vector<std::pair<unsigned long, std::string>> XConnection::mappedWindowIds() {
  Display* d = dpy(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<std::pair<unsigned long, std::string>> result;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return result;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d %d", attributes.x, attributes.y, attributes.width,
                  attributes.height);
    result.emplace_back(children[i], line);
  }
  if (children) XFree(children);
  return result;
}

std::vector<std::string> XConnection::mappedWindows() {
  Display* d = dpy(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<std::string> result;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return result;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d %d %d", attributes.x, attributes.y, attributes.width,
                  attributes.height, attributes.override_redirect ? 1 : 0);
    result.emplace_back(line);
  }
  if (children) XFree(children);
  return result;
}

}  // namespace nocten::e2e
