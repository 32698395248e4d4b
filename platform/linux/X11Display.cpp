// Xlib's macros (Bool, Status, None) clash with Qt's headers, so Xlib stays in files of its own.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/WaylandSession.h"
#include "platform/linux/X11.h"

namespace nocten::linux_platform {

namespace {

// A server that takes the connection but never answers (stopped, or hung) would hold a connect for
// ever, and with it a night or a --check-ax.
constexpr auto kConnectTimeout = std::chrono::milliseconds(2000);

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

bool displaySocketPresent() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  const std::string display(name);
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  // Over the network there is no socket file to look at.
  if (!host.empty() && host != "unix") return true;
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  return !number.empty() && ::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0;
}

namespace {

struct Attempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool givenUp = false;
  void* connection = nullptr;
};

std::atomic<bool> attemptHanging{false};

}  // namespace

bool connectionHangs() { return attemptHanging.load(); }

void* connectInTime(std::function<void*()> connect) {
  if (attemptHanging.load()) return nullptr;
  auto attempt = std::make_shared<Attempt>();
  std::thread([attempt, connect = std::move(connect)] {
    // A server that resets while the handshake is being written would end the process with SIGPIPE;
    // blocked in this thread, the write fails and so does the attempt. What is left pending goes
    // with the thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    void* connection = connect();
    std::lock_guard lock(attempt->mutex);
    attempt->connection = connection;
    attempt->done = true;
    // Late: the connection is kept (closing it could make the server reset under someone else) and
    // stays reachable from the attempt, which nobody frees.
    if (attempt->givenUp) {
      attemptHanging = false;
      static auto* late = new std::vector<std::shared_ptr<Attempt>>();  // never destroyed
      late->push_back(attempt);
    }
    attempt->finished.notify_all();
  }).detach();
  std::unique_lock lock(attempt->mutex);
  if (!attempt->finished.wait_for(lock, kConnectTimeout, [&] { return attempt->done; })) {
    attempt->givenUp = true;
    attemptHanging = true;
    return nullptr;
  }
  return attempt->connection;
}

namespace {

Display* openDisplayInTime() {
  return static_cast<Display*>(connectInTime([] { return static_cast<void*>(XOpenDisplay(nullptr)); }));
}

// X servers now and then refuse a connection that closely follows a disconnect (about one in ten
// on Xvfb); where a server is there, a few quick retries get through.
Display* openDisplayPatiently() {
  Display* display = openDisplayInTime();
  for (int waitMs = 2; !display && waitMs <= 64 && !connectionHangs() && displaySocketPresent();
       waitMs *= 2) {
    ::usleep(static_cast<useconds_t>(waitMs) * 1000);
    display = openDisplayInTime();
  }
  return display;
}

}  // namespace

namespace {

std::mutex probeMutex;
Display* probe = nullptr;

// The probe's connection stays open: closing it just before Qt connects would invite the refusal
// above, which Qt answers by ending the process. Called with probeMutex held.
Display* probeDisplay() {
  if (!probe) probe = openDisplayPatiently();
  return probe;
}

std::vector<std::string> outputNames(Display* display) {
  std::vector<std::string> names;
  int eventBase = 0;
  int errorBase = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase)) return names;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (!resources) return names;
  for (int i = 0; i < resources->noutput; ++i) {
    if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i])) {
      names.emplace_back(info->name, static_cast<size_t>(info->nameLen));
      XRRFreeOutputInfo(info);
    }
  }
  XRRFreeScreenResources(resources);
  return names;
}

std::vector<std::string> extensionNames(Display* display) {
  std::vector<std::string> names;
  int count = 0;
  if (char** list = XListExtensions(display, &count)) {
    names.assign(list, list + count);
    XFreeExtensionList(list);
  }
  return names;
}

}  // namespace

bool displayReachable() {
  std::lock_guard lock(probeMutex);
  return probeDisplay() != nullptr;
}

bool readServerSigns(SessionSigns& signs) {
  // What a server is does not change while it runs.
  static bool read = false;
  static std::vector<std::string> outputs;
  static std::vector<std::string> extensions;
  std::lock_guard lock(probeMutex);
  if (!read) {
    Display* display = probeDisplay();
    if (!display) return false;
    outputs = outputNames(display);
    extensions = extensionNames(display);
    read = true;
  }
  signs.outputNames = outputs;
  signs.extensions = extensions;
  return true;
}

Display* openOwnDisplay() {
  Display* display = openDisplayPatiently();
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
