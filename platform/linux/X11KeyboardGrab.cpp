// Xlib only: see X11.h.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <utility>

#include "platform/linux/X11.h"

namespace nocten::linux_platform {

namespace {
// The connection of takeEarly(), until open() adopts it.
Display* earlyDisplay = nullptr;
}  // namespace

bool X11KeyboardGrab::takeEarly() {
  if (earlyDisplay) return true;
  earlyDisplay = openOwnDisplay();
  if (!earlyDisplay) return false;
  XGrabKeyboard(earlyDisplay, DefaultRootWindow(earlyDisplay), False, GrabModeAsync, GrabModeAsync,
                CurrentTime);
  XFlush(earlyDisplay);
  return true;
}

std::unique_ptr<X11KeyboardGrab> X11KeyboardGrab::open() {
  Display* display = std::exchange(earlyDisplay, nullptr);
  // The grab it may hold carries over: a grab by the client that holds it only renews it.
  if (!display) display = openOwnDisplay();
  if (!display) return nullptr;
  return std::unique_ptr<X11KeyboardGrab>(new X11KeyboardGrab(display));
}

X11KeyboardGrab::X11KeyboardGrab(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  // The server then sends a held key's repeats as key downs alone, without a release before each.
  Bool supported = False;
  detectableRepeat_ = XkbSetDetectableAutoRepeat(display_, True, &supported) && supported;
  // The focus-out of mode "ungrab" on the root tells that the server broke the grab.
  XSelectInput(display_, root_, FocusChangeMask);
  XFlush(display_);
}

X11KeyboardGrab::~X11KeyboardGrab() {
  if (held_) {
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
  }
  closeOwnDisplay(display_);
}

int X11KeyboardGrab::fileDescriptor() const { return ConnectionNumber(display_); }

bool X11KeyboardGrab::grab() {
  if (held_) return true;
  // Events generated before this request (the focus-out of an earlier ungrab) carry lower serials.
  grabSerial_ = NextRequest(display_);
  const int status = XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  held_ = status == GrabSuccess;
  // Keys held now count as down (a press of theirs is a repeat); the ones believed down that were
  // released meanwhile are left for resync() to report.
  if (held_) {
    for (unsigned keycode : keysDown()) down_.set(keycode);
  }
  return held_;
}

void X11KeyboardGrab::ungrab() {
  if (!held_) return;
  XUngrabKeyboard(display_, CurrentTime);
  XFlush(display_);
  held_ = false;
}

void X11KeyboardGrab::resync(const std::function<void(const Key&)>& sink) {
  std::bitset<256> server;
  for (unsigned keycode : keysDown()) server.set(keycode);
  const std::bitset<256> released = down_ & ~server;
  down_ &= server;
  for (unsigned keycode = 0; keycode < 256; ++keycode) {
    if (released.test(keycode)) sink({keycode, false, false});
  }
}

std::vector<unsigned> X11KeyboardGrab::keysDown() const {
  char keys[32] = {};
  XQueryKeymap(display_, keys);
  std::vector<unsigned> down;
  for (unsigned keycode = 0; keycode < 256; ++keycode) {
    if (keys[keycode / 8] & (1 << (keycode % 8))) down.push_back(keycode);
  }
  return down;
}

void X11KeyboardGrab::processEvents(const std::function<void(const Key&)>& sink) {
  bool focusChanged = false;
  for (;;) {
    handlePending(sink, focusChanged);
    if (!focusChanged) return;
    // The keyboard went elsewhere or came back (a grab taken or broken, a focus change under it):
    // releases made meanwhile may never reach us. Read once the queue is done, so that the server's
    // state is not ahead of the events still to be handled.
    focusChanged = false;
    resync(sink);
  }
}

void X11KeyboardGrab::handlePending(const std::function<void(const Key&)>& sink, bool& focusChanged) {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case KeyPress: {
        const unsigned keycode = event.xkey.keycode & 0xFF;
        const bool repeat = down_.test(keycode);
        down_.set(keycode);
        sink({keycode, true, repeat});
        break;
      }
      case KeyRelease: {
        const unsigned keycode = event.xkey.keycode & 0xFF;
        // Without detectable auto-repeat each repeat is a release and a press with the same time.
        if (!detectableRepeat_ && XEventsQueued(display_, QueuedAfterReading) > 0) {
          XEvent next;
          XPeekEvent(display_, &next);
          if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
              next.xkey.time == event.xkey.time) {
            break;
          }
        }
        down_.reset(keycode);
        sink({keycode, false, false});
        break;
      }
      case FocusOut:
        if (held_ && event.xfocus.mode == NotifyUngrab && event.xany.serial >= grabSerial_) held_ = false;
        focusChanged = true;
        break;
      case FocusIn:
        focusChanged = true;
        break;
      default:
        break;
    }
  }
}

}  // namespace nocten::linux_platform
