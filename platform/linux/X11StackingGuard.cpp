// Xlib only: see X11.h.
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "platform/linux/X11.h"

namespace nocten::linux_platform {

namespace {

constexpr long long kRaiseIntervalMs = 20;

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What an exit without destructors needs to give the focus back.
std::mutex exitMutex;
unsigned long exitFocusBefore = 0;
std::vector<unsigned long> exitOurWindows;

void publishForExit(unsigned long focusBefore, const std::vector<unsigned long>& ours) {
  std::lock_guard lock(exitMutex);
  exitFocusBefore = focusBefore;
  exitOurWindows = ours;
}

// The focus goes back only from one of our windows, or from nowhere: someone else's choice stands.
void giveFocusBack(Display* display, unsigned long before, const std::vector<unsigned long>& ours) {
  if (before == 0) return;
  Window current = 0;
  int revert = 0;
  XGetInputFocus(display, &current, &revert);
  const bool ourOrNowhere = current == None || current == PointerRoot ||
                            current == DefaultRootWindow(display) ||
                            std::find(ours.begin(), ours.end(), current) != ours.end();
  if (!ourOrNowhere) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, before, &attributes) || attributes.map_state != IsViewable) return;
  XSetInputFocus(display, before, RevertToParent, CurrentTime);
  XSync(display, False);
}

// Moves a window to another parent at the same place on the screen (the overlay window lies over the
// root at its origin, so the two share coordinates).
void reparentInPlace(Display* display, unsigned long window, unsigned long parent) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth)) return;
  XReparentWindow(display, window, parent, x, y);
}

}  // namespace

namespace {
std::unique_ptr<X11StackingGuard> earlyGuard;
}  // namespace

void X11StackingGuard::openEarly() {
  if (earlyGuard) return;
  Display* display = openOwnDisplay();
  if (!display) return;
  earlyGuard.reset(new X11StackingGuard(display));
  earlyGuard->holdPointer();
  earlyGuard->showCover();
}

std::unique_ptr<X11StackingGuard> X11StackingGuard::open() {
  if (earlyGuard) return std::move(earlyGuard);
  Display* display = openOwnDisplay();
  if (!display) return nullptr;
  return std::unique_ptr<X11StackingGuard>(new X11StackingGuard(display));
}

void X11StackingGuard::showCover() {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  cover_ = XCreateWindow(display_, overlay_ ? overlay_ : root_, 0, 0, width, height, 0, CopyFromParent,
                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display_, cover_);
  XFlush(display_);
}

void X11StackingGuard::dropCover() {
  if (!cover_) return;
  XDestroyWindow(display_, cover_);
  cover_ = 0;
  XFlush(display_);
}

X11StackingGuard::X11StackingGuard(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  // Map, unmap and restack of every top-level window.
  XSelectInput(display_, root_, SubstructureNotifyMask);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus != None && focus != PointerRoot && focus != root_) focusBefore_ = focus;
  // A compositing manager draws in the overlay window itself, and fades windows only as children of
  // the root.
  int eventBase = 0, errorBase = 0, major = 0, minor = 3;
  if (!compositingManagerRunning(display_) && XCompositeQueryExtension(display_, &eventBase, &errorBase) &&
      XCompositeQueryVersion(display_, &major, &minor) && (major > 0 || minor >= 3)) {
    overlay_ = XCompositeGetOverlayWindow(display_, root_);
    if (overlay_) XSelectInput(display_, overlay_, SubstructureNotifyMask);
  }
  publishForExit(focusBefore_, {});
  XFlush(display_);
}

X11StackingGuard::~X11StackingGuard() {
  restoreFocus();
  setGuarded({});
  if (overlay_) XCompositeReleaseOverlayWindow(display_, root_);
  publishForExit(0, {});
  closeOwnDisplay(display_);
}

int X11StackingGuard::fileDescriptor() const { return ConnectionNumber(display_); }

bool X11StackingGuard::hasQueuedEvents() const { return XEventsQueued(display_, QueuedAlready) > 0; }

void X11StackingGuard::setGuarded(std::vector<unsigned long> windows) {
  for (unsigned long window : guarded_) {
    if (std::find(windows.begin(), windows.end(), window) != windows.end()) continue;
    // Out of the overlay before it goes: its children would go with it.
    if (overlay_) reparentInPlace(display_, window, root_);
  }
  for (unsigned long window : windows) {
    if (isGuarded(window)) continue;
    XSelectInput(display_, window, StructureNotifyMask);
    if (overlay_) reparentInPlace(display_, window, overlay_);
    if (std::find(everGuarded_.begin(), everGuarded_.end(), window) == everGuarded_.end())
      everGuarded_.push_back(window);
  }
  guarded_ = std::move(windows);
  publishForExit(focusBefore_, everGuarded_);
  raise();
}

bool X11StackingGuard::isGuarded(unsigned long window) const {
  return std::find(guarded_.begin(), guarded_.end(), window) != guarded_.end();
}

void X11StackingGuard::raise() {
  if (cover_) XRaiseWindow(display_, cover_);
  for (unsigned long window : guarded_) XRaiseWindow(display_, window);
  XFlush(display_);
  lastRaiseMs_ = nowMs();
  raisePending_ = false;
}

// A client that raises itself whenever it is covered would otherwise make every raise of ours the
// start of the next round, as fast as the server goes.
void X11StackingGuard::requestRaise() {
  if (nowMs() - lastRaiseMs_ >= kRaiseIntervalMs) {
    raise();
  } else {
    raisePending_ = true;
  }
}

std::optional<int> X11StackingGuard::pendingRaiseInMs() const {
  if (!raisePending_) return std::nullopt;
  return static_cast<int>(std::max(0LL, kRaiseIntervalMs - (nowMs() - lastRaiseMs_)));
}

void X11StackingGuard::raiseIfDue() {
  if (raisePending_ && nowMs() - lastRaiseMs_ >= kRaiseIntervalMs) raise();
}

bool X11StackingGuard::holdPointer() {
  if (pointerHeld_) return true;
  const int status =
      XGrabPointer(display_, root_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  pointerHeld_ = status == GrabSuccess;
  return pointerHeld_;
}

void X11StackingGuard::restoreFocus() { giveFocusBack(display_, focusBefore_, everGuarded_); }

void X11StackingGuard::processEvents(const std::function<void(unsigned long)>& destroyed) {
  // Windows on the level the guarded ones live on: in the overlay, the root's children are all below.
  const unsigned long level = overlay_ ? overlay_ : root_;
  bool raiseNeeded = false;
  std::set<unsigned long> unmapped;
  std::set<unsigned long> moved;
  std::vector<unsigned long> gone;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case MapNotify:
        if (event.xmap.event == level && !isGuarded(event.xmap.window) && event.xmap.window != cover_)
          raiseNeeded = true;
        break;
      case ConfigureNotify:
        // Our own raises come back as configure events of the guarded windows: no loop.
        if (event.xconfigure.event == level && !isGuarded(event.xconfigure.window) &&
            event.xconfigure.window != cover_)
          raiseNeeded = true;
        break;
      case CirculateNotify:
        if (event.xcirculate.event == level && !isGuarded(event.xcirculate.window) &&
            event.xcirculate.place == PlaceOnTop)
          raiseNeeded = true;
        break;
      case UnmapNotify:
        // Our own order-out stops guarding the window first, so this is someone else's doing.
        if (isGuarded(event.xunmap.window)) unmapped.insert(event.xunmap.window);
        break;
      case ReparentNotify:
        if (isGuarded(event.xreparent.window) && event.xreparent.parent != level)
          moved.insert(event.xreparent.window);
        break;
      case DestroyNotify:
        if (isGuarded(event.xdestroywindow.window)) {
          gone.push_back(event.xdestroywindow.window);
          guarded_.erase(std::remove(guarded_.begin(), guarded_.end(), event.xdestroywindow.window),
                         guarded_.end());
        }
        break;
      default:
        break;
    }
  }
  for (unsigned long window : moved) {
    if (isGuarded(window)) reparentInPlace(display_, window, level);
  }
  for (unsigned long window : unmapped) {
    if (isGuarded(window)) XMapRaised(display_, window);
  }
  if (!unmapped.empty() || !moved.empty()) {
    raise();
  } else if (raiseNeeded) {
    requestRaise();
  }
  XFlush(display_);
  for (unsigned long window : gone) destroyed(window);
}

void restoreFocusBeforeExit() {
  unsigned long before = 0;
  std::vector<unsigned long> ours;
  {
    std::lock_guard lock(exitMutex);
    before = exitFocusBefore;
    ours = exitOurWindows;
  }
  if (before == 0) return;
  // In time or not at all: this runs on the way out, also of the watchdog's exit from a frozen night.
  auto* display =
      static_cast<Display*>(connectInTime([] { return static_cast<void*>(XOpenDisplay(nullptr)); }));
  if (!display) return;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  giveFocusBack(display, before, ours);
  XCloseDisplay(display);
}

}  // namespace nocten::linux_platform
