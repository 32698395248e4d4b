// Xlib's macros (Bool, Status, None) clash with Qt's headers, so Xlib stays in files of its own.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/linux/X11.h"

namespace nocten::linux_platform {

namespace {

std::mutex ownMutex;
std::set<Display*> ownDisplays;
XErrorHandler previousHandler = nullptr;
bool filterInstalled = false;

// Xlib has one error handler per process. Errors on our own connections are expected (a window we
// raise may just have been destroyed by its owner); everyone else's go where they went before.
int filterErrors(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(ownMutex);
    if (ownDisplays.count(display)) return 0;
  }
  return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

bool displayReachable() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

Display* openOwnDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::lock_guard lock(ownMutex);
  ownDisplays.insert(display);
  if (!filterInstalled) {
    previousHandler = XSetErrorHandler(filterErrors);
    filterInstalled = true;
  }
  return display;
}

void closeOwnDisplay(Display* display) {
  if (!display) return;
  XCloseDisplay(display);
  std::lock_guard lock(ownMutex);
  ownDisplays.erase(display);
}

bool compositingManagerRunning(Display* display) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  // No such atom: no compositing manager has ever announced itself on this server.
  const Atom selection = XInternAtom(display, name.c_str(), True);
  return selection != None && XGetSelectionOwner(display, selection) != None;
}

std::unique_ptr<X11IdleQuery> X11IdleQuery::open() {
  Display* display = openOwnDisplay();
  if (!display) return nullptr;
  return std::unique_ptr<X11IdleQuery>(new X11IdleQuery(display));
}

X11IdleQuery::~X11IdleQuery() { closeOwnDisplay(display_); }

std::optional<unsigned long> X11IdleQuery::idleMilliseconds() const {
  int eventBase = 0;
  int errorBase = 0;
  if (!XScreenSaverQueryExtension(display_, &eventBase, &errorBase)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<unsigned long> idle;
  if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info)) idle = info->idle;
  XFree(info);
  return idle;
}

}  // namespace nocten::linux_platform
