// Xlib only: see XClient.h.
#include "tests/x11/support/XClient.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

#include <cstdlib>
#include <vector>

namespace nocten::test {

namespace {
constexpr unsigned kUngrabKeycode = 200;  // a key the keymap leaves free

// A 32-bit client message about the window, of the type and with the first datum given, sent to
// `destination` with the event mask given, and through to the server.
void sendClientMessage(Display* display, unsigned long window, const char* type, long first,
                       unsigned long destination, long mask) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, destination, False, mask, &event);
  XSync(display, False);
}
}  // namespace

XClient::XClient() : display_(XOpenDisplay(nullptr)) {}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

void XClient::showFocusedWindow() {
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 200, 0, 0, 0);
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapRaised(display_, window_);
  XEvent event;
  do {
    XWindowEvent(display_, window_, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

std::vector<XClient::Key> XClient::takeKeys() {
  XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      keys_.push_back({event.type == KeyPress, event.xkey.keycode});
    }
  }
  auto keys = std::move(keys_);
  keys_.clear();
  return keys;
}

void XClient::press(unsigned keycode) {
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XSync(display_, False);
}

void XClient::release(unsigned keycode) {
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  XSync(display_, False);
}

void XClient::type(unsigned keycode) {
  press(keycode);
  release(keycode);
}

void XClient::drag(int fromX, int fromY, int toX, int toY) {
  XTestFakeMotionEvent(display_, -1, fromX, fromY, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  // The server delivers the steps in order; the window follows the last one.
  const int steps = 5;
  for (int i = 1; i <= steps; ++i) {
    XTestFakeMotionEvent(display_, -1, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps,
                         CurrentTime);
    XSync(display_, False);
  }
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void XClient::click(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void XClient::requestClose(unsigned long window) {
  sendClientMessage(display_, window, "WM_PROTOCOLS",
                    static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False)), window, NoEventMask);
}

void XClient::scroll(int x, int y, bool up) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, up ? 4 : 5, True, CurrentTime);
  XTestFakeButtonEvent(display_, up ? 4 : 5, False, CurrentTime);
  XSync(display_, False);
}

void XClient::setAutoRepeat(unsigned delayMs, unsigned intervalMs) {
  XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delayMs, intervalMs);
  XSync(display_, False);
}

bool XClient::grabKeyboard() {
  const int status =
      XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  return status == GrabSuccess;
}

void XClient::ungrabKeyboard() {
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
}

void XClient::switchFocus() {
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void XClient::breakGrabs() {
  static const bool configured =
      std::system("setxkbmap -option grab:break_actions && xmodmap -e 'keycode 200 = XF86Ungrab'") == 0;
  if (!configured) std::abort();
  type(kUngrabKeycode);
}

// The windows in the server's composite overlay window, which no query of the tree lists. It is asked
// for and given back around the query: while the lock holds it this changes nothing, and without the
// lock it lives only for that moment.
std::vector<unsigned long> XClient::overlayWindows() const {
  std::vector<unsigned long> windows;
  int eventBase = 0, errorBase = 0;
  if (!XCompositeQueryExtension(display_, &eventBase, &errorBase)) return windows;
  const Window overlay = XCompositeGetOverlayWindow(display_, DefaultRootWindow(display_));
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (overlay && XQueryTree(display_, overlay, &root, &parent, &children, &count))
    windows.assign(children, children + count);
  if (children) XFree(children);
  XCompositeReleaseOverlayWindow(display_, DefaultRootWindow(display_));
  XSync(display_, False);
  return windows;
}

std::vector<unsigned long> XClient::topLevelWindows() const {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<unsigned long> windows;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return windows;
  windows.assign(children, children + count);
  if (children) XFree(children);
  // The composite overlay window lies over the root's children, and so do the windows in it.
  const auto overlaid = overlayWindows();
  windows.insert(windows.end(), overlaid.begin(), overlaid.end());
  return windows;
}

unsigned long XClient::findOverrideRedirectWindow(int x, int y, int width, int height) const {
  unsigned long found = 0;
  for (unsigned long window : topLevelWindows()) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) continue;
    if (attributes.override_redirect && attributes.map_state == IsViewable && attributes.x == x &&
        attributes.y == y && attributes.width == width && attributes.height == height) {
      found = window;
    }
  }
  return found;
}

double XClient::opacity(unsigned long window) const {
  const Atom property = XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  double value = -1;
  if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32) {
    value = static_cast<double>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul) / 0xFFFFFFFFul;
  }
  if (data) XFree(data);
  return value;
}

unsigned long XClient::topmostViewableWindow() const {
  const auto windows = topLevelWindows();
  // Bottom to top.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (isViewable(*it)) return *it;
  }
  return 0;
}

bool XClient::isViewable(unsigned long window) const {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

unsigned long XClient::createWindow() {
  const Window window =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 100, 300, 200, 0, 0, 0);
  XMapRaised(display_, window);
  XSync(display_, False);
  return window;
}

unsigned long XClient::createApplicationWindow(int x, int y, int width, int height, const char* windowClass,
                                               long pid) {
  Display* d = display_;
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0x303030);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize;
  hints->x = x;
  hints->y = y;
  hints->width = width;
  hints->height = height;
  XSetWMNormalHints(d, window, hints);
  XFree(hints);
  XClassHint classHint{const_cast<char*>("app"), const_cast<char*>(windowClass)};
  XSetClassHint(d, window, &classHint);
  XStoreName(d, window, windowClass);
  const unsigned long owner = static_cast<unsigned long>(pid);
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&owner), 1);
  XMapRaised(d, window);
  XSync(d, False);
  return window;
}

void XClient::activate(unsigned long window) {
  sendClientMessage(display_, window, "_NET_ACTIVE_WINDOW", 2 /* from a pager */, DefaultRootWindow(display_),
                    SubstructureRedirectMask | SubstructureNotifyMask);
}

namespace {
unsigned long rootWindowProperty(Display* display, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      count == 1 && format == 32) {
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return value;
}
}  // namespace

bool XClient::windowManagerRunning() const {
  return rootWindowProperty(display_, "_NET_SUPPORTING_WM_CHECK") != 0;
}

unsigned long XClient::activeWindow() const { return rootWindowProperty(display_, "_NET_ACTIVE_WINDOW"); }

XClient::Geometry XClient::frameGeometry(unsigned long window) const {
  Window current = window;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, current, &root, &parent, &children, &count)) return {};
    if (children) XFree(children);
    if (parent == root) break;
    current = parent;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, current, &attributes)) return {};
  const int border = attributes.border_width;
  return {attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border};
}

void XClient::destroy(unsigned long window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

void XClient::raise(unsigned long window) {
  XRaiseWindow(display_, window);
  XSync(display_, False);
}

void XClient::unmap(unsigned long window) {
  XUnmapWindow(display_, window);
  XSync(display_, False);
}

unsigned XClient::pixel(int x, int y) const {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long value = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<unsigned>(value & 0xFFFFFF);  // the 24-bit TrueColor root
}

void XClient::announceCompositor() {
  const Window owner = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False), owner, CurrentTime);
  XSync(display_, False);
}

void XClient::withdrawCompositor() {
  XSetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False), None, CurrentTime);
  XSync(display_, False);
}

}  // namespace nocten::test
