// Xlib only: see X11.h.
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/linux/X11.h"

namespace nocten::linux_platform {

std::unique_ptr<X11StackingGuard> X11StackingGuard::open() {
  Display* display = openOwnDisplay();
  if (!display) return nullptr;
  return std::unique_ptr<X11StackingGuard>(new X11StackingGuard(display));
}

X11StackingGuard::X11StackingGuard(Display* display) : display_(display) {
  // Map, unmap and restack of every top-level window.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XFlush(display_);
}

X11StackingGuard::~X11StackingGuard() { closeOwnDisplay(display_); }

int X11StackingGuard::fileDescriptor() const { return ConnectionNumber(display_); }

void X11StackingGuard::setGuarded(std::vector<unsigned long> windows) {
  guarded_ = std::move(windows);
  raise();
}

bool X11StackingGuard::isGuarded(unsigned long window) const {
  return std::find(guarded_.begin(), guarded_.end(), window) != guarded_.end();
}

void X11StackingGuard::raise() {
  for (unsigned long window : guarded_) XRaiseWindow(display_, window);
  XFlush(display_);
}

void X11StackingGuard::processEvents() {
  bool raiseNeeded = false;
  std::vector<unsigned long> unmapped;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case MapNotify:
        if (!isGuarded(event.xmap.window)) raiseNeeded = true;
        break;
      case ConfigureNotify:
        // Our own raises come back as configure events of the guarded windows: no loop.
        if (!isGuarded(event.xconfigure.window)) raiseNeeded = true;
        break;
      case CirculateNotify:
        if (!isGuarded(event.xcirculate.window) && event.xcirculate.place == PlaceOnTop) raiseNeeded = true;
        break;
      case UnmapNotify:
        // Our own order-out stops guarding the window first, so this is someone else's doing.
        if (isGuarded(event.xunmap.window)) unmapped.push_back(event.xunmap.window);
        break;
      default:
        break;
    }
  }
  for (unsigned long window : unmapped) {
    if (isGuarded(window)) XMapRaised(display_, window);
  }
  if (raiseNeeded || !unmapped.empty()) raise();
}

}  // namespace nocten::linux_platform
